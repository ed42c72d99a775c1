#pragma once
// A player for watch-together tests: no native side, its position runs on a test clock at its
// rate while it plays, and it reports playing, buffering and rate changes as the real one does.
// Commands complete at once; once disposed every command throws.
#include "mpv/player.h"
#include "utils/clock.h"

#include <cmath>

class SimPlayer : public Player {
  Q_OBJECT
 public:
  explicit SimPlayer(Clock* clock, QObject* parent = nullptr) : Player(parent), clock_(clock) {
    state_.buffering = true;  // loading until the test says it has loaded
    baseTime_ = clock->nowMs();
  }

  const PlayerState& state() const override {
    state_.position = positionNow();
    return state_;
  }
  bool isDisposed() const override { return disposed_; }

  QCoro::Task<> setProperty(QString, QString) override { co_return; }
  QCoro::Task<std::optional<QString>> getProperty(QString) override { co_return std::nullopt; }
  QCoro::Task<> command(QStringList) override { co_return; }
  QCoro::Task<> observeProperty(QString, QString) override { co_return; }
  QCoro::Task<> open(Media, bool) override { co_return; }
  QCoro::Task<> play() override {
    checkDisposed();
    loadIfDue();
    ++plays;
    setPlaying(true);
    co_return;
  }
  QCoro::Task<> pause() override {
    checkDisposed();
    ++pauses;
    setPlaying(false);
    co_return;
  }
  QCoro::Task<> seek(PlayerDuration position) override {
    checkDisposed();
    loadIfDue();
    ++seeks;
    rebase();
    basePosition_ = double(std::max<qint64>(0, position.count()));
    co_return;
  }
  QCoro::Task<> setRate(double rate) override {
    checkDisposed();
    changeRate(rate);
    co_return;
  }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> selectAudioTrack(AudioTrack) override { co_return; }
  QCoro::Task<> selectSubtitleTrack(SubtitleTrack) override { co_return; }
  QCoro::Task<> addSubtitleTrack(QString, std::optional<QString>, std::optional<QString>) override { co_return; }
  QCoro::Task<> setAudioDevice(AudioDevice) override { co_return; }
  QCoro::Task<bool> setVisible() override { co_return true; }
  void setVideoRect(int, int, int, int, double) override {}
  QCoro::Task<bool> requestAudioFocus() override { co_return true; }
  QCoro::Task<> updateFrame() override { co_return; }
  QCoro::Task<> dispose() override {
    disposed_ = true;
    co_return;
  }

  // What the local user or the video does.
  void userPlay() { setPlaying(true); }
  void userPause() { setPlaying(false); }
  void userRate(double rate) { changeRate(rate); }
  void userSeek(qint64 ms) {
    rebase();
    basePosition_ = double(ms);
  }
  void setBuffering(bool buffering) {
    if (state_.buffering == buffering) return;
    state_.buffering = buffering;
    emit bufferingChanged(buffering);
  }
  // As the real player before its file has loaded: not marked buffering, and its first
  // not-buffering report arrives in the middle of the next play or seek it is given.
  void loadDuringNextCommand() {
    state_.buffering = false;
    loadOnCommand_ = true;
  }
  void setDuration(qint64 ms) { state_.duration = PlayerDuration(ms); }
  // Plays to the end of the item: the player stops there by itself, as the real one (kept
  // open) does.
  void reachEnd() {
    rebase();
    basePosition_ = double(state_.duration.count());
    state_.completed = true;
    setPlaying(false);
  }
  void markDisposed() { disposed_ = true; }
  qint64 positionMs() const { return positionNow().count(); }

  int plays = 0, pauses = 0, seeks = 0;

 private:
  PlayerDuration positionNow() const {
    double pos = basePosition_;
    if (state_.playing) pos += double(clock_->nowMs() - baseTime_) * state_.rate;
    return PlayerDuration(qint64(std::floor(pos)));
  }
  void loadIfDue() {
    if (!loadOnCommand_) return;
    loadOnCommand_ = false;
    emit bufferingChanged(false);
  }
  void rebase() {
    basePosition_ = double(positionNow().count());
    baseTime_ = clock_->nowMs();
  }
  void setPlaying(bool playing) {
    rebase();
    if (state_.playing == playing) return;
    state_.playing = playing;
    emit playingChanged(playing);
  }
  void changeRate(double rate) {
    rebase();
    if (state_.rate == rate) return;
    state_.rate = rate;
    emit rateChanged(rate);
  }

  Clock* clock_;
  mutable PlayerState state_;
  double basePosition_ = 0;
  qint64 baseTime_ = 0;
  bool disposed_ = false;
  bool loadOnCommand_ = false;
};

// A clock running `offset` ms apart from a shared test clock, sharing its timers: a peer on
// another machine.
class OffsetClock : public Clock {
 public:
  OffsetClock(Clock* base, qint64 offsetMs) : base_(base), offset_(offsetMs) {}
  qint64 nowMs() const override { return base_->nowMs() + offset_; }
  std::unique_ptr<ClockTimer> startPeriodic(std::chrono::milliseconds interval, std::function<void()> cb) override {
    return base_->startPeriodic(interval, std::move(cb));
  }
  std::unique_ptr<ClockTimer> startSingleShot(std::chrono::milliseconds delay, std::function<void()> cb) override {
    return base_->startSingleShot(delay, std::move(cb));
  }

 private:
  Clock* base_;
  qint64 offset_;
};
