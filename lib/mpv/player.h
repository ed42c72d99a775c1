#pragma once
// The application's handle on the native player: commands go out over the player's method
// channel, and what the player reports comes back as a new immutable state snapshot and
// one signal per kind of value (the broadcast streams). Only one player lives at a time:
// the host keeps one native player and one event sink.
#include "mpv/player_state.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class Clock;
namespace engine {
class BinaryMessenger;
}

// Every operation but observeProperty, setVideoRect and dispose raises this once the
// player is disposed.
class PlayerDisposedError : public std::logic_error {
 public:
  PlayerDisposedError() : std::logic_error("Player has been disposed") {}
};

// An error answered by the native side: its code and message.
class PlayerPlatformError : public std::runtime_error {
 public:
  PlayerPlatformError(QString code, QString message);
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString code_;
  QString message_;
};

class Player : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A player is made by the player screen")

 public:
  // The one implementation, over the player channels of `messenger` (the process-wide one
  // when null). Sends nothing: the native player is made by the first command.
  static std::unique_ptr<Player> create(engine::BinaryMessenger* messenger = nullptr, Clock* clock = nullptr);

  ~Player() override;

  virtual const PlayerState& state() const = 0;
  virtual bool isDisposed() const = 0;
  // Throws PlayerDisposedError once disposed.
  void checkDisposed() const;

  // Raw player access: property names, values and command arguments are libmpv's texts.
  virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
  virtual QCoro::Task<std::optional<QString>> getProperty(QString name) = 0;
  virtual QCoro::Task<> command(QStringList args) = 0;
  virtual QCoro::Task<> observeProperty(QString name, QString format) = 0;

  virtual QCoro::Task<> open(Media media, bool play = true) = 0;
  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  QCoro::Task<> playOrPause();
  virtual QCoro::Task<> seek(PlayerDuration position) = 0;
  virtual QCoro::Task<> setRate(double rate) = 0;
  virtual QCoro::Task<> setVolume(double volume) = 0;
  virtual QCoro::Task<> selectAudioTrack(AudioTrack track) = 0;
  virtual QCoro::Task<> selectSubtitleTrack(SubtitleTrack track) = 0;
  virtual QCoro::Task<> addSubtitleTrack(QString uri, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> language = std::nullopt) = 0;
  virtual QCoro::Task<> setAudioDevice(AudioDevice device) = 0;
  // Shows the native picture; false (and an error signal) when that failed.
  virtual QCoro::Task<bool> setVisible() = 0;
  // Places the native picture: physical pixels of the window's content. Not awaited.
  virtual void setVideoRect(int left, int top, int right, int bottom, double devicePixelRatio) = 0;
  virtual QCoro::Task<bool> requestAudioFocus() = 0;
  virtual QCoro::Task<> updateFrame() = 0;

  // Ends the player once: no more events, the native player goes (unless a newer player
  // replaced it already). Later calls return at once.
  virtual QCoro::Task<> dispose() = 0;

 signals:
  void playingChanged(bool playing);
  void completedChanged(bool completed);
  void bufferingChanged(bool buffering);
  // At most one every 250 ms; state().position follows every value.
  void positionChanged(PlayerDuration position);
  void durationChanged(PlayerDuration duration);
  void bufferRangesChanged(const QList<BufferRange>& ranges);
  void volumeChanged(double volume);
  void rateChanged(double rate);
  void tracksChanged(const Tracks& tracks);
  void trackChanged(const TrackSelection& selection);
  void errorOccurred(const QString& message);
  void audioDeviceChanged(const AudioDevice& device);
  void audioDevicesChanged(const QList<AudioDevice>& devices);
  void playbackRestart();

 protected:
  explicit Player(QObject* parent = nullptr);
};

// Seeks by a signed offset from the current position, clamped to 0..duration, without
// waiting; returns the target at once.
PlayerDuration seekWithClamping(Player& player, PlayerDuration offset);

// Shortest decimal text that reads back as the same double, always with a fractional part
// ("1.0", "1.25", "100.0").
QString playerDecimalText(double value);
