#pragma once
// Leading and trailing throttle on a Clock: a request after a quiet window runs at once and
// opens a window; requests inside the window only mark a trailing run, which happens when the
// window ends (and opens the next one). So a steady stream runs about once per window and the
// last request of a burst always runs. The caller keeps the latest arguments itself.
#include "utils/clock.h"

#include <chrono>
#include <functional>
#include <memory>

class Throttler {
 public:
  Throttler(std::chrono::milliseconds window, std::function<void()> action, Clock* clock = nullptr);

  void request();
  // Drops a pending trailing run and closes the window, as if nothing had run.
  void cancel();
  bool hasPending() const { return trailing_; }

 private:
  void windowEnded();

  std::chrono::milliseconds window_;
  std::function<void()> action_;
  Clock* clock_;
  std::unique_ptr<ClockTimer> timer_;
  bool trailing_ = false;
};
