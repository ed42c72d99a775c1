#pragma once
// Leading and trailing debounce on a Clock: the first request runs at once; requests that
// follow within the interval of the previous one are merged into one more run, an interval
// after the last of them.
#include "utils/clock.h"

#include <chrono>
#include <functional>
#include <memory>

class Debouncer {
 public:
  Debouncer(std::chrono::milliseconds interval, std::function<void()> action, Clock* clock = nullptr);

  void request();
  // Drops a pending trailing run.
  void cancel();

 private:
  void settle();

  std::chrono::milliseconds interval_;
  std::function<void()> action_;
  Clock* clock_;
  std::unique_ptr<ClockTimer> timer_;
  bool trailing_ = false;
};
