#pragma once
// Work awaited by many: a future that completes once, when its owner says so. Awaiting a copy
// of future() (QCoro awaits QFuture) returns at once when it has already completed.
#include <QFuture>
#include <QPromise>
#include <memory>

class SharedCompletion {
 public:
  SharedCompletion() : promise_(std::make_shared<QPromise<void>>()) { promise_->start(); }

  void complete() {
    if (!completed_) {
      completed_ = true;
      promise_->finish();
    }
  }
  bool isCompleted() const { return completed_; }
  QFuture<void> future() const { return promise_->future(); }

 private:
  std::shared_ptr<QPromise<void>> promise_;
  bool completed_ = false;
};
