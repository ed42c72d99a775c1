/*
 * Sends media-control calls to the platform and hands its events back as signals. Each action
 * packs its arguments into a channel value and goes through invoke, which awaits the reply and
 * turns an error or a missing handler into an exception. Incoming events reach one shared object
 * that emits either the decoded event or a failure text. Both directions take their messenger from
 * the same slot.
 */
#include "mediora/mediora.h"

#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

#include <QStringList>

namespace mediora {

const QString Mediora::kMethodChannel = QStringLiteral("zez.kelvane.mediora/methods");
const QString Mediora::kEventChannel = QStringLiteral("zez.kelvane.mediora/events");

namespace {

// Returns a reference so that setMessenger can assign through it; null stands for the process-wide
// messenger.
engine::BinaryMessenger*& messengerSlot() {
  static engine::BinaryMessenger* messenger = nullptr;
  return messenger;
}

engine::BinaryMessenger* currentMessenger() {
  return messengerSlot() ? messengerSlot() : &engine::BinaryMessenger::instance();
}

// Keeps the given order and any duplicates.
QVariantList controlNames(const QList<MediaControl>& controls) {
  QVariantList names;
  for (MediaControl c : controls) names << mediaControlName(c);
  return names;
}

}  // namespace

MediaControlEvents::MediaControlEvents(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), channel_(new engine::EventChannel(Mediora::kEventChannel, messenger, this)) {
  qRegisterMetaType<MediaControlEvent>();
  connect(channel_, &engine::EventChannel::event, this, [this](const QVariant& value) {
    // The decoder throws on bad input, and Qt does not support exceptions leaving a slot, so they
    // become a signal here.
    try {
      emit event(MediaControlEvent::fromMap(value));
    } catch (const std::exception& e) {
      emit failed(QString::fromUtf8(e.what()));
    }
  });
  connect(channel_, &engine::EventChannel::errorEvent, this,
          [this](const QString& code, const QString& message, const QVariant&) { emit failed(code + ": " + message); });
  // Listening starts after both connections are made, so no event or error can arrive unheard by
  // this object.
  channel_->listen();
}

MediaControlEvents::~MediaControlEvents() = default;

void Mediora::setMessenger(engine::BinaryMessenger* messenger) { messengerSlot() = messenger; }

MediaControlEvents* Mediora::controlEvents() {
  // Bound to the messenger current at the first call; a later setMessenger changes only the method
  // calls, which look it up each time.
  static MediaControlEvents* events = new MediaControlEvents(currentMessenger());
  return events;
}

// The parameters are taken by value because the coroutine frame must own them across the co_await,
// after the caller's temporaries are gone.
QCoro::Task<> Mediora::invoke(QString method, QVariant arguments, QString prefix) {
  engine::MethodChannel channel(kMethodChannel, currentMessenger());
  const engine::MethodResponse response = co_await channel.call(method, arguments);
  // An empty platform message reads as "null", as in "Failed to clear media controls: null".
  if (response.isError())
    throw std::runtime_error((prefix + (response.message.isEmpty() ? QStringLiteral("null") : response.message)).toStdString());
  if (response.isNotImplemented())
    throw MediaControlsNotImplemented(
        ("No implementation found for method " + method + " on channel " + kMethodChannel).toStdString());
}

QCoro::Task<> Mediora::setMetadata(MediaMetadata metadata) {
  return invoke(QStringLiteral("setMetadata"), metadata.toMap(), QStringLiteral("Failed to set metadata: "));
}

QCoro::Task<> Mediora::setPlaybackState(MediaPlaybackState state) {
  return invoke(QStringLiteral("setPlaybackState"), state.toMap(), QStringLiteral("Failed to set playback state: "));
}

QCoro::Task<> Mediora::enableControls(QList<MediaControl> controls) {
  return invoke(QStringLiteral("enableControls"), controlNames(controls), QStringLiteral("Failed to enable controls: "));
}

QCoro::Task<> Mediora::disableControls(QList<MediaControl> controls) {
  return invoke(QStringLiteral("disableControls"), controlNames(controls),
                QStringLiteral("Failed to disable controls: "));
}

QCoro::Task<> Mediora::clear() {
  return invoke(QStringLiteral("clear"), QVariant(), QStringLiteral("Failed to clear media controls: "));
}

}  // namespace mediora
