#include "utils/throttler.h"

Throttler::Throttler(std::chrono::milliseconds window, std::function<void()> action, Clock* clock)
    : window_(window), action_(std::move(action)), clock_(clock ? clock : &Clock::system()) {}

void Throttler::request() {
  if (timer_) {
    trailing_ = true;
    return;
  }
  timer_ = clock_->startPeriodic(window_, [this] { windowEnded(); });
  action_();
}

void Throttler::cancel() {
  timer_.reset();
  trailing_ = false;
}

void Throttler::windowEnded() {
  if (!trailing_) {
    timer_.reset();
    return;
  }
  // The periodic timer keeps running: the trailing run opens the next window.
  trailing_ = false;
  action_();
}
