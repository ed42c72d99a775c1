#pragma once
// Wall-clock time and timers behind one interface, so code whose timing a test must cross
// (throttles, ticks, back-off, press-and-hold) runs on a clock the test drives.
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

// A running timer; dropping it stops it.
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
  // Calls `callback` once, `delay` from now, on the calling thread's event loop, unless the
  // handle goes first.
  virtual std::unique_ptr<ClockTimer> startSingleShot(std::chrono::milliseconds delay,
                                                      std::function<void()> callback) = 0;

  // The real clock: system time and QTimer.
  static Clock& system();
  // The clock of code that cannot be handed one (objects the views make): the system clock
  // unless a test installed its own. Null puts the system clock back; an installed clock must
  // outlive the timers started on it.
  static Clock& current();
  static void install(Clock* clock);
};
