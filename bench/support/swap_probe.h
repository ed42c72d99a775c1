#pragma once
// Times the swap of the first frame that was synchronized while a condition held (rows drawn, a
// card placed). The condition is read on the render thread while the frame is synchronized: the
// GUI thread waits then, so the items stand still. The time is taken on that thread too, as the
// frame is swapped. So a figure never ends at a frame drawn before what it waits for was made,
// nor waits for a busy event loop to hear of the swap.
#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace bench {

class SwapProbe {
 public:
  // `clock` is copied (a copy keeps its start); `shown` runs on the render thread; `swapped`,
  // when given, runs there once, at the swap.
  SwapProbe(QQuickWindow& window, const QElapsedTimer& clock, std::function<bool()> shown,
            std::function<void()> swapped = {})
      : state_(std::make_shared<State>()) {
    state_->clock = clock;
    state_->shown = std::move(shown);
    state_->swapped = std::move(swapped);
    const std::shared_ptr<State> state = state_;
    synchronizing_ = QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window,
        [state] {
          if (state->swappedNs < 0 && !state->stopped) state->syncedShown = state->shown();
        },
        Qt::DirectConnection);
    swappedConnection_ = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [state] {
          if (state->swappedNs >= 0 || !state->syncedShown || state->stopped) return;
          state->swappedNs = state->clock.nsecsElapsed();
          if (state->swapped) state->swapped();
        },
        Qt::DirectConnection);
  }
  ~SwapProbe() {
    state_->stopped = true;
    QObject::disconnect(synchronizing_);
    QObject::disconnect(swappedConnection_);
  }
  SwapProbe(const SwapProbe&) = delete;
  SwapProbe& operator=(const SwapProbe&) = delete;

  // The clock's nanoseconds at that swap; -1 until it.
  qint64 swappedAt() const { return state_->swappedNs; }

 private:
  struct State {
    QElapsedTimer clock;
    std::function<bool()> shown;
    std::function<void()> swapped;
    std::atomic<bool> syncedShown = false;
    std::atomic<qint64> swappedNs = -1;
    std::atomic<bool> stopped = false;
  };
  std::shared_ptr<State> state_;
  QMetaObject::Connection synchronizing_;
  QMetaObject::Connection swappedConnection_;
};

}  // namespace bench
