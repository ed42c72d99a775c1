#pragma once
// A deadline for requests a person waits on (an item page): the server client's own receive
// time-out is two minutes, far longer than anyone watches a spinner. When the deadline passes
// the caller gets a receive time-out, which the error mapper turns into its human text; the
// request itself runs on and its answer is dropped.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "services/plex_http_client.h"
#include "utils/async_event.h"

class Clock;

inline constexpr std::chrono::milliseconds kInteractiveDeadline{20000};

template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, std::chrono::milliseconds limit, Clock* clock) {
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
    std::shared_ptr<AsyncEvent> done = std::make_shared<AsyncEvent>();
  };
  auto outcome = std::make_shared<Outcome>();
  [](std::shared_ptr<Outcome> outcome, QCoro::Task<T> task) -> QCoro::Task<> {
    try {
      outcome->value = co_await task;
    } catch (...) {
      outcome->failure = std::current_exception();
    }
    outcome->done->set();
  }(outcome, std::move(task));
  const std::shared_ptr<AsyncEvent> done = outcome->done;
  auto waiting = done->wait(limit, clock);
  if (!co_await waiting) throw PlexHttpException(PlexHttpFailureKind::receiveTimeout);
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  co_return std::move(*outcome->value);
}
