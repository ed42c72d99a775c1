#pragma once
// Runs a task to completion and hands back its result, rethrowing its exception
// (QCoro::waitFor would wait forever on a task that throws). It turns the event loop the
// way QTRY_* does, deferred deletions included, so code under test must not depend on
// the order in which a nested event loop would deliver them.
#include <QCoro/QCoroTask>
#include <QTest>
#include <exception>
#include <optional>
#include <stdexcept>

template <class T>
T wait(QCoro::Task<T>&& task) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto runner = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure,
                   bool& finished) -> QCoro::Task<> {
    try {
      out = co_await t;
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  };
  auto running = runner(std::move(task), result, error, done);
  if (!done && !QTest::qWaitFor([&done] { return done; }, 60000)) throw std::runtime_error("task did not finish");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void wait(QCoro::Task<>&& task) {
  std::exception_ptr error;
  bool done = false;
  auto runner = [](QCoro::Task<> t, std::exception_ptr& failure, bool& finished) -> QCoro::Task<> {
    try {
      co_await t;
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  };
  auto running = runner(std::move(task), error, done);
  if (!done && !QTest::qWaitFor([&done] { return done; }, 60000)) throw std::runtime_error("task did not finish");
  if (error) std::rethrow_exception(error);
}
