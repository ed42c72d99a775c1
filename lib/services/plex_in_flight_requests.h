#pragma once
// Requests in flight keyed by a rating key: while one is pending, asking again for the same
// key returns the same pending result instead of sending another request. The entry goes
// away when the request completes, whether it succeeded or failed, so the next call sends
// anew. A failure reaches every caller that shares the pending result.
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

template <typename T>
class PlexInFlightRequests {
 public:
  using Start = std::function<QCoro::Task<T>()>;

  // The pending result for `key`; `start` runs only when none is pending. Await it with
  // co_await (it raises the request's failure).
  QFuture<T> run(const QString& key, Start start) {
    if (auto it = state_->pending.constFind(key); it != state_->pending.cend()) return it.value();
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    state_->pending.insert(key, future);
    drive(state_, key, promise, std::move(start));
    return future;
  }

  bool isPending(const QString& key) const { return state_->pending.contains(key); }
  int size() const { return int(state_->pending.size()); }

 private:
  struct State {
    QHash<QString, QFuture<T>> pending;
  };

  // Runs the request and settles the shared result; the owner may be gone by then.
  static QCoro::Task<> drive(std::weak_ptr<State> state, QString key, std::shared_ptr<QPromise<T>> promise,
                             Start start) {
    std::optional<T> value;
    std::exception_ptr failure;
    try {
      value = co_await start();
    } catch (...) {
      failure = std::current_exception();
    }
    if (auto alive = state.lock()) alive->pending.remove(key);
    if (failure)
      promise->setException(failure);
    else
      promise->addResult(std::move(*value));
    promise->finish();
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};
