/*
 * Hands out one-shot timers from the installed clock or, while none is installed, from a system
 * clock built on QTimer. Installing a clock affects later makeTimer calls, not timers already
 * made.
 */
#include "focus/focus_clock.h"

#include <QTimer>

namespace {
class SystemTimer : public OneShotTimer {
 public:
  SystemTimer() { timer_.setSingleShot(true); }
  void start(int ms, std::function<void()> onFire) override {
    // Drops the previous start's callback; otherwise connections would pile up and one timeout
    // would run them all.
    QObject::disconnect(connection_);
    connection_ = QObject::connect(&timer_, &QTimer::timeout, [onFire = std::move(onFire)] { onFire(); });
    timer_.start(ms);
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  QMetaObject::Connection connection_;
};

class SystemClock : public FocusClock {
 public:
  std::unique_ptr<OneShotTimer> makeTimer() override { return std::make_unique<SystemTimer>(); }
};

FocusClock* installed = nullptr;
}  // namespace

FocusClock& FocusClock::current() {
  static SystemClock system;
  return installed ? *installed : system;
}

void FocusClock::install(FocusClock* clock) { installed = clock; }
