/*
 * Builds timers as QTimer objects held inside the returned handle, so destroying the handle stops
 * the timer. One timer class serves both repeating and single-shot use, and current() picks
 * between the installed clock and the shared system clock.
 */
#include "utils/clock.h"

#include <QDateTime>
#include <QTimer>

namespace {

class QtClockTimer : public ClockTimer {
 public:
  QtClockTimer(std::chrono::milliseconds interval, std::function<void()> callback, bool once = false) {
    timer_.setSingleShot(once);
    timer_.setInterval(interval);
    // The timer is its own context object, so the connection goes when it does.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(callback));
    timer_.start();
  }

 private:
  QTimer timer_;
};

class SystemClock : public Clock {
 public:
  qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  std::unique_ptr<ClockTimer> startPeriodic(std::chrono::milliseconds interval,
                                            std::function<void()> callback) override {
    return std::make_unique<QtClockTimer>(interval, std::move(callback));
  }
  std::unique_ptr<ClockTimer> startSingleShot(std::chrono::milliseconds delay,
                                              std::function<void()> callback) override {
    return std::make_unique<QtClockTimer>(delay, std::move(callback), true);
  }
};

// Borrowed, not owned: install() stores the pointer and deletes nothing.
Clock* installed = nullptr;

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

Clock& Clock::current() { return installed ? *installed : system(); }

void Clock::install(Clock* clock) { installed = clock; }
