#pragma once
// Running a task to its end in a test: its value or its exception, after the event loop ran
// until it finished (QCoro::waitFor would wait forever on a task that throws). The loop turns
// the way QTRY_* does, deferred deletions included, so code under test must not depend on
// the order in which a nested event loop would deliver them.
#include <QCoro/QCoroTask>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "test_time.h"

// How a task ended: whether it finished, and its value or its exception.
template <class T>
struct TaskOutcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;

  bool ok() const { return done && !error; }
};

template <>
struct TaskOutcome<void> {
  bool done = false;
  std::exception_ptr error;

  bool ok() const { return done && !error; }
};

namespace task_detail {
template <class T, class O>
QCoro::Task<> finishInto(QCoro::Task<T> task, std::shared_ptr<O> outcome) {
  try {
    if constexpr (std::is_void_v<T>)
      co_await task;
    else
      outcome->value = co_await task;
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}
}  // namespace task_detail

// Starts the task and returns the holder its outcome lands in (`O` may add accessors to
// TaskOutcome); check it with QTRY_VERIFY(outcome->done).
template <template <class> class O = TaskOutcome, class T>
std::shared_ptr<O<T>> startTask(QCoro::Task<T> task) {
  auto outcome = std::make_shared<O<T>>();
  task_detail::finishInto(std::move(task), outcome);
  return outcome;
}

// Runs the event loop until the task finished (at most `timeoutMs`, raised by the suite's time
// factor) and gives its outcome.
template <template <class> class O = TaskOutcome, class T>
O<T> runTask(QCoro::Task<T> task, int timeoutMs) {
  auto outcome = startTask<O>(std::move(task));
  (void)QTest::qWaitFor([&outcome] { return outcome->done; }, testing_support::scaledWaitMs(timeoutMs));
  return std::move(*outcome);
}

// Runs a task to completion and hands back its result, rethrowing its exception.
template <class T>
T wait(QCoro::Task<T>&& task) {
  auto outcome = runTask(std::move(task), 60000);
  if (!outcome.done) throw std::runtime_error("task did not finish");
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}
