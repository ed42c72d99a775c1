#pragma once
// Waiting for coroutines in tests: the outcome of a task, value or failure, after the event
// loop ran until it finished.
#include <QTest>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "services/plex_http_client.h"

template <typename T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;

  bool ok() const { return done && !error; }
  // The failure as a request failure, when it is one.
  std::optional<PlexHttpException> httpFailure() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const PlexHttpException& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  std::optional<PlexHttpFailureKind> failureKind() const {
    const auto failure = httpFailure();
    return failure ? std::optional<PlexHttpFailureKind>(failure->kind()) : std::nullopt;
  }
  QString failureText() const {
    if (!error) return QString();
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
  }
};

template <>
struct Outcome<void> {
  bool done = false;
  std::exception_ptr error;
  bool ok() const { return done && !error; }
};

namespace detail_test {
template <typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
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
}  // namespace detail_test

// Runs the event loop until the task finished (at most `timeoutMs`) and gives its outcome.
template <typename T>
Outcome<T> settle(QCoro::Task<T> task, int timeoutMs = 20000) {
  auto outcome = std::make_shared<Outcome<T>>();
  detail_test::settleInto(std::move(task), outcome);
  (void)QTest::qWaitFor([&] { return outcome->done; }, timeoutMs);
  return *outcome;
}

// Starts the task and returns its outcome holder; check it with QTRY_VERIFY(outcome->done).
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  auto outcome = std::make_shared<Outcome<T>>();
  detail_test::settleInto(std::move(task), outcome);
  return outcome;
}
