/*
 * Carries method calls over the messenger as plain values and turns the answers back into
 * responses. invokeMethod packs the method name and argument into a map; the closure registered by
 * setMethodCallHandler unpacks that map and gives the handler a MethodResult wrapped around the
 * messenger's reply. The result encodes its answer as an envelope, which decodeReply turns into
 * the MethodResponse for the callback. Both directions must keep to the same map keys and envelope
 * layout.
 */
#include "engine/method_channel.h"

#include <QDebug>
#include <QMutex>
#include <QVariantList>
#include <QVariantMap>

namespace engine {

// Reply envelopes: ["ok", value] or ["error", code, message, details]; not implemented
// travels as an unhandled reply.
namespace {
const QString kOk = QStringLiteral("ok");
const QString kError = QStringLiteral("error");

MethodResponse decodeReply(bool handled, const QVariant& envelope) {
  if (!handled) return MethodResponse::notImplemented();
  const auto list = envelope.toList();
  // The tag alone is enough here: ["ok"] gives a success with an invalid value, as value(1)
  // tolerates a short list.
  if (!list.isEmpty() && list.at(0).toString() == kOk) return MethodResponse::success(list.value(1));
  // Details may be missing, but code and message may not: ["error", "x"] has two elements and ends
  // as bad-envelope below.
  if (list.size() >= 3 && list.at(0).toString() == kError)
    return MethodResponse::error(list.at(1).toString(), list.at(2).toString(), list.value(3));
  return MethodResponse::error(QStringLiteral("bad-envelope"), QStringLiteral("Malformed reply"));
}
}  // namespace

MethodResponse MethodResponse::success(const QVariant& value) {
  MethodResponse r;
  r.kind = Kind::Success;
  r.value = value;
  return r;
}

MethodResponse MethodResponse::error(const QString& code, const QString& message, const QVariant& details) {
  MethodResponse r;
  r.kind = Kind::Error;
  r.code = code;
  r.message = message;
  r.details = details;
  return r;
}

MethodResponse MethodResponse::notImplemented() { return {}; }

struct MethodResult::State {
  QMutex mutex;
  BinaryMessenger::Reply reply;
  bool answered = false;
};

MethodResult::MethodResult(BinaryMessenger::Reply reply) : state_(std::make_shared<State>()) {
  state_->reply = std::move(reply);
}

void MethodResult::answer(bool handled, const QVariant& envelope) const {
  // A default-constructed result has no state, so answering it does nothing.
  if (!state_) return;
  BinaryMessenger::Reply reply;
  {
    // Testing the flag and taking the reply under one lock lets a single thread win when two
    // answer at once.
    QMutexLocker lock(&state_->mutex);
    if (state_->answered) {
      qWarning("engine: a method call was answered twice; the second answer is dropped");
      return;
    }
    state_->answered = true;
    reply = std::move(state_->reply);
  }
  // Runs after the lock is released: the mutex is not recursive, so a reply that came back to
  // answered() would otherwise deadlock.
  if (reply) reply(handled, envelope);
}

void MethodResult::success(const QVariant& value) const { answer(true, QVariantList{kOk, value}); }

void MethodResult::error(const QString& code, const QString& message, const QVariant& details) const {
  answer(true, QVariantList{kError, code, message, details});
}

void MethodResult::notImplemented() const { answer(false, {}); }

bool MethodResult::answered() const {
  if (!state_) return false;
  QMutexLocker lock(&state_->mutex);
  return state_->answered;
}

MethodChannel::MethodChannel(const QString& name, BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), name_(name), messenger_(messenger ? messenger : &BinaryMessenger::instance()) {}

MethodChannel::~MethodChannel() {
  // A channel that only makes calls must not remove the handler another channel registered under
  // the same name.
  if (ownsHandler_) messenger_->setMessageHandler(name_, {});
}

void MethodChannel::setMethodCallHandler(Handler handler) {
  ownsHandler_ = static_cast<bool>(handler);
  if (!handler) {
    messenger_->setMessageHandler(name_, {});
    return;
  }
  messenger_->setMessageHandler(
      name_, [handler = std::move(handler)](const QVariant& message, BinaryMessenger::Reply reply) {
        // A message that is not a map becomes an empty one, so the handler then sees an empty
        // method name.
        const auto map = message.toMap();
        MethodCall call{map.value(QStringLiteral("method")).toString(), map.value(QStringLiteral("args"))};
        handler(call, MethodResult(std::move(reply)));
      });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, Callback callback) const {
  QVariantMap message{{QStringLiteral("method"), method}, {QStringLiteral("args"), arguments}};
  // The closure holds the callback but not the channel, so a reply can arrive after the channel is
  // gone.
  messenger_->sendToPlatform(name_, message, [callback = std::move(callback)](bool handled, const QVariant& reply) {
    if (callback) callback(decodeReply(handled, reply));
  });
}

}  // namespace engine
