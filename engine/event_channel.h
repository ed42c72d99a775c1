#pragma once
// Event channel: a stream of values from the platform side to the application.
// The application listens and cancels; the platform side gets an EventSink on listen
// and sends events, errors and the end of the stream through it.
#include "engine/export.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

struct ENGINE_EXPORT StreamError {
  QString code;
  QString message;
  QVariant details;
};

// Safe to use from any thread: every event is posted to the messenger's thread in order.
class ENGINE_EXPORT EventSink {
 public:
  EventSink(BinaryMessenger* messenger, QString channel);
  void success(const QVariant& event) const;
  void error(const QString& code, const QString& message, const QVariant& details = {}) const;
  void endOfStream() const;

 private:
  BinaryMessenger* messenger_;
  QString channel_;
};

class ENGINE_EXPORT EventChannel : public QObject {
  Q_OBJECT
 public:
  struct StreamHandler {
    // Return an error to refuse the listen.
    std::function<std::optional<StreamError>(const QVariant& arguments, std::unique_ptr<EventSink> sink)> onListen;
    std::function<std::optional<StreamError>(const QVariant& arguments)> onCancel;
  };

  explicit EventChannel(const QString& name, BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
  ~EventChannel() override;

  QString name() const { return name_; }

  // Platform side. An empty handler (both functions empty) unregisters.
  void setStreamHandler(StreamHandler handler);

  // Application side: starts receiving; events arrive as the signals below.
  void listen(const QVariant& arguments = {});
  // Stops receiving and tells the platform side, unless another listener on the same channel
  // took the stream over since (then only this one stops receiving).
  void cancel(const QVariant& arguments = {});
  bool isListening() const { return listening_; }

 signals:
  void event(const QVariant& value);
  void errorEvent(const QString& code, const QString& message, const QVariant& details);
  void endOfStream();

 private:
  QString name_;
  BinaryMessenger* messenger_;
  MethodChannel control_;
  bool listening_ = false;
  bool platformListening_ = false;
  StreamHandler handler_;
};

}  // namespace engine
