/*
 * Keeps the state of one media item and mirrors it to D-Bus. The setters store what the
 * application reports, call publish() where the player may have to appear, and pass the names of
 * changed properties to propertiesChanged(), which reads the values back through the adaptor. The
 * request methods check what a client asks for against that state and emit an event without
 * changing it. An empty serviceName_ means unpublished, and then no signals go out.
 */
#include "host/mediora/mpris_player.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <cmath>

namespace mediora_host {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBaseName = QStringLiteral("org.mpris.MediaPlayer2.orbel");

QVariantMap eventOf(const char* type) { return {{QStringLiteral("type"), QString::fromLatin1(type)}}; }

}  // namespace

MprisPlayer::MprisPlayer(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  // Both adaptors become children of this object: ExportAdaptors finds them there, findChild()
  // looks them up later, and they are deleted with it.
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this, this);
}

MprisPlayer::~MprisPlayer() { unpublish(); }

void MprisPlayer::publish() {
  if (isPublished() || !bus_.isConnected()) return;
  // The object is registered before the name, so a client that sees the name can already call it.
  // If no name is free, the object is withdrawn again and the next publish() starts over.
  if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return;
  // Another Orbel may hold the plain name already; MPRIS allows one name per instance.
  for (const QString& name :
       {kBaseName, kBaseName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
    // DontQueueService makes a taken name fail at once instead of waiting for it, so the loop can
    // try the next one, which ends in ".instance4242" for pid 4242.
    if (bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement)
            .value() == QDBusConnectionInterface::ServiceRegistered) {
      serviceName_ = name;
      return;
    }
  }
  bus_.unregisterObject(kObjectPath);
}

void MprisPlayer::unpublish() {
  if (!isPublished()) return;
  bus_.interface()->unregisterService(serviceName_);
  bus_.unregisterObject(kObjectPath);
  serviceName_.clear();
}

void MprisPlayer::propertiesChanged(const QStringList& names) {
  if (!isPublished() || names.isEmpty()) return;
  auto* adaptor = findChild<MprisPlayerAdaptor*>();
  QVariantMap changed;
  // Values are read through the adaptor's Q_PROPERTY of that name, so names must match it exactly
  // and the fields must be updated before this call.
  for (const QString& name : names) changed.insert(name, adaptor->property(name.toLatin1().constData()));
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  bus_.send(signal);
}

void MprisPlayer::setMetadata(const QString& title, const QString& artist, std::optional<double> durationSeconds) {
  const bool first = !hasItem_;
  title_ = title;
  artist_ = artist;
  durationSeconds_ = durationSeconds;
  artUrl_.clear();
  hasItem_ = true;
  // A metadata change gets a new track id, so a SetPosition meant for the previous one no longer
  // matches. clear() does not reset the number.
  ++trackNumber_;
  // propertiesChanged() sends nothing while unpublished, so publish() comes first.
  publish();
  QStringList changed{QStringLiteral("Metadata")};
  if (first) changed << QStringLiteral("CanPlay") << QStringLiteral("CanPause") << QStringLiteral("CanSeek");
  propertiesChanged(changed);
}

void MprisPlayer::setArtUrl(const QString& artUrl) {
  if (artUrl == artUrl_) return;
  artUrl_ = artUrl;
  propertiesChanged({QStringLiteral("Metadata")});
}

void MprisPlayer::setPlaybackState(const QString& state, double positionSeconds, double speed) {
  // Taken before the fields change: where the old clock would be now. Playing from 10 s at rate
  // 1.0, a report 5 s later expects 15000000; a position of 15.2 s is within the 2 s tolerance,
  // one of 60 s emits Seeked.
  const qlonglong expected = positionMicros();
  QStringList changed;
  if (state != state_) changed << QStringLiteral("PlaybackStatus");
  if (speed != rate_) changed << QStringLiteral("Rate");
  state_ = state;
  rate_ = speed;
  positionSeconds_ = positionSeconds;
  positionAtMs_ = QDateTime::currentMSecsSinceEpoch();
  publish();
  propertiesChanged(changed);
  // A jump that the running clock does not explain is a seek: MPRIS clients learn of it by Seeked.
  if (isPublished() && std::llabs(positionMicros() - expected) > 2'000'000)
    emit findChild<MprisPlayerAdaptor*>()->Seeked(positionMicros());
}

void MprisPlayer::setControlEnabled(const QString& control, bool enabled) {
  if (control == QLatin1String("next") && canGoNext_ != enabled) {
    canGoNext_ = enabled;
    propertiesChanged({QStringLiteral("CanGoNext")});
  } else if (control == QLatin1String("previous") && canGoPrevious_ != enabled) {
    canGoPrevious_ = enabled;
    propertiesChanged({QStringLiteral("CanGoPrevious")});
  }
}

void MprisPlayer::clear() {
  // Leaving the bus first means the resets below need no PropertiesChanged.
  unpublish();
  hasItem_ = false;
  title_.clear();
  artist_.clear();
  durationSeconds_.reset();
  artUrl_.clear();
  state_ = QStringLiteral("stopped");
  positionSeconds_ = 0;
  rate_ = 1.0;
  canGoNext_ = canGoPrevious_ = false;
}

QString MprisPlayer::playbackStatus() const {
  if (state_ == QLatin1String("playing")) return QStringLiteral("Playing");
  if (state_ == QLatin1String("paused")) return QStringLiteral("Paused");
  return QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const {
  if (!hasItem_) return {};
  QVariantMap map{
      {QStringLiteral("mpris:trackid"),
       QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/orbel/track/%1").arg(trackNumber_)))},
      {QStringLiteral("xesam:title"), title_}};
  if (!artist_.isEmpty()) map.insert(QStringLiteral("xesam:artist"), QStringList{artist_});
  if (durationSeconds_) map.insert(QStringLiteral("mpris:length"), qlonglong(*durationSeconds_ * 1'000'000));
  if (!artUrl_.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), artUrl_);
  return map;
}

// Position in microseconds, run forward from the last report while playing: 10 s reported 4000 ms
// ago at rate 1.5 gives 16 s, so 16000000. A known duration caps it, and a negative result becomes
// 0.
qlonglong MprisPlayer::positionMicros() const {
  double seconds = positionSeconds_;
  if (state_ == QLatin1String("playing"))
    seconds += double(QDateTime::currentMSecsSinceEpoch() - positionAtMs_) / 1000.0 * rate_;
  if (durationSeconds_) seconds = std::min(seconds, *durationSeconds_);
  return qlonglong(std::max(0.0, seconds) * 1'000'000);
}

void MprisPlayer::requestPlay() { emit request(eventOf("play")); }
void MprisPlayer::requestPause() { emit request(eventOf("pause")); }
void MprisPlayer::requestPlayPause() {
  // Decided from the last reported state, so anything but "playing" asks for play.
  emit request(eventOf(state_ == QLatin1String("playing") ? "pause" : "play"));
}
void MprisPlayer::requestStop() { emit request(eventOf("stop")); }
void MprisPlayer::requestNext() {
  if (canGoNext_) emit request(eventOf("next"));
}
void MprisPlayer::requestPrevious() {
  if (canGoPrevious_) emit request(eventOf("previous"));
}

void MprisPlayer::requestSeekBy(qlonglong offsetMicros) {
  if (!hasItem_) return;
  // The target is held within the item: at 170 s of 180 s, an offset of 30000000 gives 180 s, and
  // one of -200000000 gives 0.
  qlonglong target = std::max<qlonglong>(0, positionMicros() + offsetMicros);
  if (durationSeconds_) target = std::min(target, qlonglong(*durationSeconds_ * 1'000'000));
  QVariantMap event = eventOf("seek");
  event.insert(QStringLiteral("position"), double(target) / 1'000'000.0);
  emit request(event);
}

void MprisPlayer::requestSetPosition(const QDBusObjectPath& track, qlonglong positionMicros) {
  // A stale track id or a position outside the item is ignored, not clamped as in requestSeekBy().
  if (!hasItem_ || track.path() != QStringLiteral("/org/orbel/track/%1").arg(trackNumber_) || positionMicros < 0) return;
  if (durationSeconds_ && positionMicros > qlonglong(*durationSeconds_ * 1'000'000)) return;
  QVariantMap event = eventOf("seek");
  event.insert(QStringLiteral("position"), double(positionMicros) / 1'000'000.0);
  emit request(event);
}

// rate_ stays as it is until setPlaybackState() reports the new speed.
void MprisPlayer::requestRate(double rate) {
  if (rate <= 0) return;
  QVariantMap event = eventOf("setSpeed");
  event.insert(QStringLiteral("speed"), rate);
  emit request(event);
}

}  // namespace mediora_host
