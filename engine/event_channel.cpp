/*
 * Carries a stream over two paths that share one channel name: listen and cancel travel to the
 * platform as method calls, and events come back as tagged lists that the application side unpacks
 * into signals. Each side keeps its own flag, listening_ for the application and
 * platformListening_ for the handler, and they change at different moments because messages are
 * queued between them. The application handler is registered under its EventChannel as owner, so a
 * later listener on the same name can take the stream over.
 */
#include "engine/event_channel.h"

#include <QPointer>
#include <QVariantList>

namespace engine {

// Event envelopes: ["event", value], ["error", code, message, details], ["end"].
namespace {
const QString kEvent = QStringLiteral("event");
const QString kError = QStringLiteral("error");
const QString kEnd = QStringLiteral("end");
}  // namespace

EventSink::EventSink(BinaryMessenger* messenger, QString channel) : messenger_(messenger), channel_(std::move(channel)) {}

void EventSink::success(const QVariant& event) const { messenger_->sendToApp(channel_, QVariantList{kEvent, event}); }

void EventSink::error(const QString& code, const QString& message, const QVariant& details) const {
  messenger_->sendToApp(channel_, QVariantList{kError, code, message, details});
}

// This leaves platformListening_ set, so the next listen still runs onCancel before onListen.
void EventSink::endOfStream() const { messenger_->sendToApp(channel_, QVariantList{kEnd}); }

EventChannel::EventChannel(const QString& name, BinaryMessenger* messenger, QObject* parent)
    : QObject(parent),
      name_(name),
      messenger_(messenger ? messenger : &BinaryMessenger::instance()),
      control_(name, messenger_) {}

EventChannel::~EventChannel() {
  // Removes the handler only while this object still owns it; no cancel is sent to the platform.
  if (listening_) messenger_->removeAppMessageHandler(name_, this);
}

void EventChannel::setStreamHandler(StreamHandler handler) {
  if (!handler.onListen && !handler.onCancel) {
    control_.setMethodCallHandler({});
    handler_ = {};
    return;
  }
  handler_ = std::move(handler);
  control_.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
    // Holding result by reference works because reply is only called before this handler returns.
    auto reply = [&result](const std::optional<StreamError>& error) {
      if (error)
        result.error(error->code, error->message, error->details);
      else
        result.success();
    };
    if (call.method == QLatin1String("listen")) {
      // A second listen without cancel restarts the stream, as a fresh subscriber expects.
      if (platformListening_ && handler_.onCancel) handler_.onCancel({});
      // Stays false until onListen accepts, so a cancel after a refused listen is answered with an
      // error.
      platformListening_ = false;
      std::optional<StreamError> error;
      if (handler_.onListen) error = handler_.onListen(call.arguments, std::make_unique<EventSink>(messenger_, name_));
      platformListening_ = !error.has_value();
      reply(error);
    } else if (call.method == QLatin1String("cancel")) {
      if (!platformListening_) {
        result.error(QStringLiteral("error"), QStringLiteral("No active stream to cancel"));
        return;
      }
      platformListening_ = false;
      reply(handler_.onCancel ? handler_.onCancel(call.arguments) : std::nullopt);
    } else {
      result.notImplemented();
    }
  });
}

void EventChannel::listen(const QVariant& arguments) {
  listening_ = true;
  QPointer<EventChannel> self(this);
  auto handler = [self](const QVariant& message) {
    // An event already queued can arrive after cancel() or after this object is gone; it is
    // dropped here.
    if (!self || !self->listening_) return;
    const auto list = message.toList();
    const auto kind = list.value(0).toString();
    if (kind == kEvent) {
      emit self->event(list.value(1));
    } else if (kind == kError) {
      emit self->errorEvent(list.value(1).toString(), list.value(2).toString(), list.value(3));
    } else if (kind == kEnd) {
      // Cleared before the signal, so a slot may call listen() again at once and a later cancel()
      // does nothing.
      self->listening_ = false;
      self->messenger_->removeAppMessageHandler(self->name_, self.data());
      emit self->endOfStream();
    }
  };
  // Registered before the listen call goes out, so the first events find a receiver.
  messenger_->setAppMessageHandler(name_, std::move(handler), this);
  control_.invokeMethod(QStringLiteral("listen"), arguments, [self](const MethodResponse& response) {
    if (!self) return;
    if (response.isError()) emit self->errorEvent(response.code, response.message, response.details);
  });
}

void EventChannel::cancel(const QVariant& arguments) {
  if (!listening_) return;
  listening_ = false;
  // When another listener took the channel since, the platform's stream is now its stream.
  if (!messenger_->removeAppMessageHandler(name_, this)) return;
  control_.invokeMethod(QStringLiteral("cancel"), arguments, {});
}

}  // namespace engine
