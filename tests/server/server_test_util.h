#pragma once
// Waiting for coroutines in tests: the outcome of a task, value or failure, after the event
// loop ran until it finished.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "services/plex_http_client.h"
#include "wait_task.h"

template <typename T>
struct Outcome : TaskOutcome<T> {
  // The failure as a request failure, when it is one.
  std::optional<PlexHttpException> httpFailure() const {
    if (!this->error) return std::nullopt;
    try {
      std::rethrow_exception(this->error);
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
  std::optional<int> failureStatus() const {
    const auto failure = httpFailure();
    return failure ? failure->statusCode() : std::nullopt;
  }
  QString failureText() const {
    if (!this->error) return QString();
    try {
      std::rethrow_exception(this->error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
  }
};

// Runs the event loop until the task finished (at most `timeoutMs`) and gives its outcome.
template <typename T>
Outcome<T> settle(QCoro::Task<T> task, int timeoutMs = 20000) {
  return runTask<Outcome>(std::move(task), timeoutMs);
}

// Starts the task and returns its outcome holder; check it with QTRY_VERIFY(outcome->done).
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  return startTask<Outcome>(std::move(task));
}

// A GET of `path`, optionally with a receive time-out of its own.
inline PlexHttpRequest get(const QString& path,
                           std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt) {
  PlexHttpRequest request;
  request.path = path;
  request.receiveTimeout = receiveTimeout;
  return request;
}
