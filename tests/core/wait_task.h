#pragma once
// Runs a task to completion on a nested event loop and hands back its result, rethrowing
// its exception (QCoro::waitFor would wait forever on a task that throws).
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

template <class T>
T wait(QCoro::Task<T>&& task) {
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto runner = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure, bool& finished,
                   QEventLoop& l) -> QCoro::Task<> {
    try {
      out = co_await t;
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
    l.quit();
  };
  auto running = runner(std::move(task), result, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void wait(QCoro::Task<>&& task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  auto runner = [](QCoro::Task<> t, std::exception_ptr& failure, bool& finished, QEventLoop& l) -> QCoro::Task<> {
    try {
      co_await t;
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
    l.quit();
  };
  auto running = runner(std::move(task), error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}
