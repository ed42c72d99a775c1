#include "utils/async_event.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace {

// Resumes a waiter unless the event or its time limit already did.
void resumeOnce(const std::shared_ptr<AsyncEvent::Waiter>& waiter) {
  if (waiter->resumed) return;
  waiter->resumed = true;
  waiter->handle.resume();
}

void resumeLater(const std::shared_ptr<AsyncEvent::Waiter>& waiter) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { resumeOnce(waiter); }, Qt::QueuedConnection);
}

struct EventAwaiter {
  std::vector<std::shared_ptr<AsyncEvent::Waiter>>* waiters;
  std::chrono::milliseconds limit;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    auto waiter = std::make_shared<AsyncEvent::Waiter>();
    waiter->handle = handle;
    waiters->push_back(waiter);
    if (limit.count() >= 0)
      QTimer::singleShot(limit, QCoreApplication::instance(), [waiter] { resumeOnce(waiter); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

void AsyncEvent::set() {
  if (set_) return;
  set_ = true;
  for (const auto& waiter : std::exchange(waiters_, {})) resumeLater(waiter);
}

QCoro::Task<bool> AsyncEvent::wait(std::chrono::milliseconds limit) {
  if (!set_) {
    EventAwaiter awaiter{&waiters_, limit};
    co_await awaiter;
  }
  co_return set_;
}
