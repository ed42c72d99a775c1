/*
 * Parks coroutines as shared waiters and resumes them through calls queued on the application
 * object. wait() adds its waiter to the list; set() empties the list and posts a resumption for
 * each one, while a time limit posts the same resumption from a timer. Both paths end in
 * resumeOnce(), so whichever arrives first resumes the handle.
 */
#include "utils/async_event.h"

#include "utils/clock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Resumes a waiter unless the event or its time limit already did.
void resumeOnce(const std::shared_ptr<AsyncEvent::Waiter>& waiter) {
  // A waiter that timed out stays listed until set(), whose posted resumption then stops here;
  // resuming the handle twice would be undefined.
  if (waiter->resumed) return;
  waiter->resumed = true;
  waiter->limitTimer.reset();
  waiter->handle.resume();
}

void resumeLater(const std::shared_ptr<AsyncEvent::Waiter>& waiter) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { resumeOnce(waiter); }, Qt::QueuedConnection);
}

struct EventAwaiter {
  std::vector<std::shared_ptr<AsyncEvent::Waiter>>* waiters;
  std::chrono::milliseconds limit;
  Clock* clock;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    auto waiter = std::make_shared<AsyncEvent::Waiter>();
    waiter->handle = handle;
    waiters->push_back(waiter);
    // The timer only posts the resumption: the waiter drops the timer when it goes on.
    if (limit.count() >= 0)
      waiter->limitTimer = (clock ? *clock : Clock::system()).startPeriodic(limit, [weak = std::weak_ptr(waiter)] {
        if (auto waiter = weak.lock()) resumeLater(waiter);
      });
  }
  void await_resume() const noexcept {}
};

}  // namespace

AsyncEvent::Waiter::Waiter() = default;
AsyncEvent::Waiter::~Waiter() = default;

void AsyncEvent::set() {
  if (set_) return;
  set_ = true;
  for (const auto& waiter : std::exchange(waiters_, {})) resumeLater(waiter);
}

QCoro::Task<bool> AsyncEvent::wait(std::chrono::milliseconds limit, Clock* clock) {
  if (!set_) {
    EventAwaiter awaiter{&waiters_, limit, clock};
    co_await awaiter;
  }
  // Read after resumption, so an event set just after the limit ran out still answers true.
  co_return set_;
}
