#pragma once
// The timers of the player controls on an injectable clock: a one-shot timer and the seek
// throttle in front of the player's seek.
#include "utils/clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs its action once after the interval; starting it again replaces the pending run.
class ClockOneShot {
 public:
  explicit ClockOneShot(Clock* clock = nullptr) : clock_(clock ? clock : &Clock::system()) {}
  void setClock(Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

  void start(std::chrono::milliseconds interval, std::function<void()> action);
  void cancel() { timer_.reset(); }
  bool isActive() const { return bool(timer_); }

 private:
  Clock* clock_;
  std::unique_ptr<ClockTimer> timer_;
};

// A periodic timer that counts its ticks from 1.
class ClockTicker {
 public:
  explicit ClockTicker(Clock* clock = nullptr) : clock_(clock ? clock : &Clock::system()) {}
  void setClock(Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

  void start(std::chrono::milliseconds interval, std::function<void(int tick)> action);
  void cancel() { timer_.reset(); }
  bool isActive() const { return bool(timer_); }

 private:
  Clock* clock_;
  std::unique_ptr<ClockTimer> timer_;
  int ticks_ = 0;
};

// Seeks on both edges of a 200 ms window: a request in a quiet period runs at once; requests
// within the window are held (only the latest) and run when it ends, which opens the next
// window. A drag thus seeks at most once per window and always reaches its last position.
class SeekThrottle {
 public:
  SeekThrottle(std::function<void(qint64 positionMs)> seek, Clock* clock = nullptr,
               std::chrono::milliseconds window = std::chrono::milliseconds(200));
  void setClock(Clock* clock) { window_timer_.setClock(clock); }

  void request(qint64 positionMs);
  // Drops a held request and ends the window.
  void cancel();

 private:
  void windowEnded();

  std::function<void(qint64)> seek_;
  std::chrono::milliseconds window_;
  ClockOneShot window_timer_;
  std::optional<qint64> held_;
};
