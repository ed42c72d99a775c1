#pragma once
// The timers of the focus system (press-and-hold) come from one clock, so tests can cross
// them without waiting: the system clock unless a test installs its own.
#include <functional>
#include <memory>

class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  // Restarts the timer; `onFire` runs once when it elapses.
  virtual void start(int ms, std::function<void()> onFire) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class FocusClock {
 public:
  virtual ~FocusClock() = default;
  virtual std::unique_ptr<OneShotTimer> makeTimer() = 0;

  static FocusClock& current();
  // Null puts the system clock back. The clock must outlive the timers it made.
  static void install(FocusClock* clock);
};
