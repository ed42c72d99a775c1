#pragma once
// A scripted stand-in for the native player on a private messenger: it records every call
// of the player's method channel, answers as told, and can push event maps to the
// application. For checking what the application sends; playback itself is tested against
// the real plug-in.
#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <memory>

namespace player_testing {

struct RecordedCall {
  QString method;
  QVariantMap args;
};

class ScriptedPlayerHost {
 public:
  ScriptedPlayerHost()
      : methods_(QStringLiteral("vor.izuvaduzaza/mpv_player"), &messenger_),
        events_(QStringLiteral("vor.izuvaduzaza/mpv_player/events"), &messenger_) {
    methods_.setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& result) {
      calls.append({call.method, call.arguments.toMap()});
      if (errors.contains(call.method)) {
        result.error(QStringLiteral("TEST_ERROR"), errors.value(call.method));
      } else if (answers.contains(call.method)) {
        result.success(answers.value(call.method));
      } else {
        result.success(call.method == QLatin1String("initialize") ? QVariant(true) : QVariant());
      }
    });
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [this](const QVariant&, std::unique_ptr<engine::EventSink> sink) {
      sink_ = std::move(sink);
      return std::optional<engine::StreamError>();
    };
    handler.onCancel = [this](const QVariant&) {
      sink_.reset();
      return std::optional<engine::StreamError>();
    };
    events_.setStreamHandler(std::move(handler));
  }

  engine::BinaryMessenger* messenger() { return &messenger_; }
  bool listening() const { return static_cast<bool>(sink_); }

  void sendEvent(const QVariantMap& event) {
    if (sink_) sink_->success(event);
  }
  void sendStreamError(const QString& code, const QString& message) {
    if (sink_) sink_->error(code, message);
  }

  // Method names in call order, and the calls of one method.
  QStringList methodNames() const {
    QStringList names;
    for (const auto& call : calls) names << call.method;
    return names;
  }
  QList<QVariantMap> argsOf(const QString& method) const {
    QList<QVariantMap> out;
    for (const auto& call : calls)
      if (call.method == method) out << call.args;
    return out;
  }
  // Every call as one line: "setProperty start=none", "command loadfile|x|replace".
  QStringList lines() const {
    QStringList out;
    for (const auto& call : calls) {
      if (call.method == QLatin1String("setProperty"))
        out << call.method + " " + call.args.value("name").toString() + "=" + call.args.value("value").toString();
      else if (call.method == QLatin1String("command"))
        out << call.method + " " + call.args.value("args").toStringList().join('|');
      else if (call.method == QLatin1String("observeProperty"))
        out << call.method + " " + call.args.value("name").toString();
      else
        out << call.method;
    }
    return out;
  }

  QList<RecordedCall> calls;
  QHash<QString, QString> errors;    // method -> error message
  QHash<QString, QVariant> answers;  // method -> success value

 private:
  engine::BinaryMessenger messenger_;
  engine::MethodChannel methods_;
  engine::EventChannel events_;
  std::unique_ptr<engine::EventSink> sink_;
};

}  // namespace player_testing
