/*
 * Declares a player object that holds the state and two adaptors that show it on D-Bus. The
 * application pushes state in through the setters, and the player's adaptor reads it back through
 * the getters when a client asks for a property. Calls from clients run the other way: an adaptor
 * slot calls a request method, which emits an event and changes no field, so a property moves only
 * after the application has reported the new state.
 */
#pragma once
// An MPRIS 2 player on the session bus: the object /org/mpris/MediaPlayer2 with the
// interfaces org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player, under the name
// org.mpris.MediaPlayer2.orbel (".instance<pid>" when another Orbel holds it). The name is
// taken when there is something to show and given up when the overlay is cleared. Changes
// go out as PropertiesChanged; what D-Bus clients ask for comes out as `request`, a map in
// the package's event form ("play", "pause", "seek" with seconds, ...).
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <optional>

namespace mediora_host {

class MprisPlayer : public QObject {
  Q_OBJECT
 public:
  explicit MprisPlayer(QDBusConnection bus, QObject* parent = nullptr);
  ~MprisPlayer() override;

  // Metadata as the package sends it ("title", "artist", "duration" in seconds); `artUrl`
  // is the private file's address, or empty.
  void setMetadata(const QString& title, const QString& artist, std::optional<double> durationSeconds);
  // Call it after setMetadata(), which clears the address.
  void setArtUrl(const QString& artUrl);
  // The position counts from the moment of this call and runs on at `speed` while the state is
  // "playing".
  void setPlaybackState(const QString& state, double positionSeconds, double speed);
  // Acts on "next" and "previous"; other names are ignored.
  void setControlEnabled(const QString& control, bool enabled);
  void clear();

  const QString& serviceName() const { return serviceName_; }
  // The name doubles as the published flag: it is set once registration has succeeded and cleared
  // by unpublish().
  bool isPublished() const { return !serviceName_.isEmpty(); }

  // Read by the adaptors.
  QString playbackStatus() const;
  QVariantMap metadata() const;
  qlonglong positionMicros() const;
  double rate() const { return rate_; }
  bool canGoNext() const { return canGoNext_; }
  bool canGoPrevious() const { return canGoPrevious_; }
  bool hasItem() const { return hasItem_; }

  // Called by the adaptors for D-Bus clients.
  void requestPlay();
  void requestPause();
  void requestPlayPause();
  void requestStop();
  void requestNext();
  void requestPrevious();
  // Offsets and positions from D-Bus are in microseconds; the emitted event carries seconds.
  void requestSeekBy(qlonglong offsetMicros);
  void requestSetPosition(const QDBusObjectPath& track, qlonglong positionMicros);
  void requestRate(double rate);

 signals:
  // The map has a "type", plus "position" for a seek or "speed" for setSpeed.
  void request(const QVariantMap& event);

 private:
  void publish();
  void unpublish();
  void propertiesChanged(const QStringList& names);

  QDBusConnection bus_;
  QString serviceName_;
  bool hasItem_ = false;
  QString title_;
  QString artist_;
  // Empty when the length is unknown: mpris:length is then left out and positions have no upper
  // limit.
  std::optional<double> durationSeconds_;
  QString artUrl_;
  int trackNumber_ = 0;
  QString state_ = QStringLiteral("stopped");
  // Position at the last report. positionAtMs_ is the time of that report in milliseconds since
  // the epoch, and positionMicros() needs the two to be set together.
  double positionSeconds_ = 0;
  qint64 positionAtMs_ = 0;
  double rate_ = 1.0;
  bool canGoNext_ = false;
  bool canGoPrevious_ = false;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

 public:
  explicit MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  bool canQuit() const { return false; }
  bool canRaise() const { return false; }
  bool hasTrackList() const { return false; }
  QString identity() const { return QStringLiteral("Orbel"); }
  QString desktopEntry() const { return QStringLiteral("orbel"); }
  QStringList supportedUriSchemes() const { return {}; }
  QStringList supportedMimeTypes() const { return {}; }

 public slots:
  // Does nothing, in line with CanRaise being false; the same holds for Quit() and CanQuit.
  void Raise() {}
  void Quit() {}
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double MinimumRate READ minimumRate)
  Q_PROPERTY(double MaximumRate READ maximumRate)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)

 public:
  // MprisPlayer passes itself as both: the parent lets Qt export and delete the adaptor, while
  // player_ gives typed access.
  MprisPlayerAdaptor(MprisPlayer* player, QObject* parent) : QDBusAbstractAdaptor(parent), player_(player) {}

  QString playbackStatus() const { return player_->playbackStatus(); }
  double rate() const { return player_->rate(); }
  // Writing Rate asks the application for a speed; rate() follows once it reports back.
  void setRate(double rate) { player_->requestRate(rate); }
  QVariantMap metadata() const { return player_->metadata(); }
  double volume() const { return 1.0; }
  // Volume is fixed at 1.0 and writes to it are ignored.
  void setVolume(double) {}
  qlonglong position() const { return player_->positionMicros(); }
  double minimumRate() const { return 0.5; }
  double maximumRate() const { return 3.0; }
  bool canGoNext() const { return player_->canGoNext(); }
  bool canGoPrevious() const { return player_->canGoPrevious(); }
  // CanPlay, CanPause and CanSeek follow hasItem(), which is why the first setMetadata() announces
  // the three together.
  bool canPlay() const { return player_->hasItem(); }
  bool canPause() const { return player_->hasItem(); }
  bool canSeek() const { return player_->hasItem(); }
  bool canControl() const { return true; }

 public slots:
  void Next() { player_->requestNext(); }
  void Previous() { player_->requestPrevious(); }
  void Pause() { player_->requestPause(); }
  void PlayPause() { player_->requestPlayPause(); }
  void Stop() { player_->requestStop(); }
  void Play() { player_->requestPlay(); }
  void Seek(qlonglong offset) { player_->requestSeekBy(offset); }
  void SetPosition(const QDBusObjectPath& track, qlonglong position) { player_->requestSetPosition(track, position); }
  void OpenUri(const QString&) {}

 signals:
  // Emitted by MprisPlayer::setPlaybackState() for a jump. Ordinary progress is not signalled;
  // clients work it out from Position and Rate.
  void Seeked(qlonglong position);

 private:
  MprisPlayer* player_;
};

}  // namespace mediora_host
