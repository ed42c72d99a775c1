/*
 * Runs delayed actions and limits seeks through periodic clock timers, whose handle doubles as the
 * "pending" flag. A one-shot gives up its handle on the first tick, so isActive() is already false
 * inside its action, which lets windowEnded() open the next window.
 */
#include "screens/player/controls/controls_timers.h"

void ClockOneShot::start(std::chrono::milliseconds interval, std::function<void()> action) {
  timer_ = clock_->startPeriodic(interval, [this, action = std::move(action)] {
    // The handle goes first, so the action may start the timer again.
    auto done = std::move(timer_);
    action();
  });
}

void ClockTicker::start(std::chrono::milliseconds interval, std::function<void(int)> action) {
  ticks_ = 0;
  timer_ = clock_->startPeriodic(interval, [this, action = std::move(action)] { action(++ticks_); });
}

SeekThrottle::SeekThrottle(std::function<void(qint64)> seek, Clock* clock, std::chrono::milliseconds window)
    : seek_(std::move(seek)), window_(window), window_timer_(clock) {}

void SeekThrottle::request(qint64 positionMs) {
  if (window_timer_.isActive()) {
    held_ = positionMs;
    return;
  }
  // The window opens before the seek, so a request made from inside seek_ is held instead of
  // running at once.
  window_timer_.start(window_, [this] { windowEnded(); });
  seek_(positionMs);
}

void SeekThrottle::windowEnded() {
  if (!held_) return;
  const qint64 position = *held_;
  held_.reset();
  window_timer_.start(window_, [this] { windowEnded(); });
  seek_(position);
}

void SeekThrottle::cancel() {
  held_.reset();
  window_timer_.cancel();
}
