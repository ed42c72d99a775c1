#pragma once
// Wall-clock time and periodic timers behind one interface, so code whose timing a test
// must cross (throttles, ticks, back-off) runs on a clock the test drives.
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

// A running periodic timer; dropping it stops it.
class ClockTimer {
 public:
  virtual ~ClockTimer() = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the epoch.
  virtual qint64 nowMs() const = 0;
  // Calls `callback` every `interval` on the calling thread's event loop until the handle goes.
  virtual std::unique_ptr<ClockTimer> startPeriodic(std::chrono::milliseconds interval,
                                                    std::function<void()> callback) = 0;

  // The real clock: system time and QTimer.
  static Clock& system();
};
