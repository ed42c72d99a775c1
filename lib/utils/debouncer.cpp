/*
 * Uses the presence of a timer as the sign that requests are still arriving: without one a request
 * runs the action at once, otherwise it marks a trailing run for settle().
 */
#include "utils/debouncer.h"

Debouncer::Debouncer(std::chrono::milliseconds interval, std::function<void()> action, Clock* clock)
    : interval_(interval), action_(std::move(action)), clock_(clock ? clock : &Clock::system()) {}

void Debouncer::request() {
  const bool quiet = !timer_;
  trailing_ = !quiet;
  // Each request restarts the quiet interval.
  timer_ = clock_->startPeriodic(interval_, [this] { settle(); });
  if (quiet) action_();
}

void Debouncer::cancel() {
  timer_.reset();
  trailing_ = false;
}

void Debouncer::settle() {
  const bool run = trailing_;
  // State is cleared before the action, so a request() made inside it starts a new leading run.
  cancel();
  if (run) action_();
}
