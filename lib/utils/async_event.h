#pragma once
// A one-shot event that coroutines can wait for: once set it stays set, and every waiter,
// earlier or later, goes on. Waiters are resumed in a later turn of the event loop, never
// inside set(). Whoever waits keeps the event alive (hold it by shared pointer).
#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class Clock;
class ClockTimer;

class AsyncEvent {
 public:
  AsyncEvent() = default;
  AsyncEvent(const AsyncEvent&) = delete;
  AsyncEvent& operator=(const AsyncEvent&) = delete;

  bool isSet() const { return set_; }
  void set();
  // Completes once the event is set; with a limit (not negative), after the limit at the
  // latest, as `clock` counts it (the system clock when none). Tells whether the event was set.
  QCoro::Task<bool> wait(std::chrono::milliseconds limit = std::chrono::milliseconds(-1), Clock* clock = nullptr);

  struct Waiter {
    Waiter();
    ~Waiter();
    std::coroutine_handle<> handle;
    bool resumed = false;
    std::unique_ptr<ClockTimer> limitTimer;
  };

 private:
  bool set_ = false;
  std::vector<std::shared_ptr<Waiter>> waiters_;
};
