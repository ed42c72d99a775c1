#pragma once
// A clock for the focus system's timers that only moves when the test advances it.
#include "focus/focus_clock.h"

#include <QList>
#include <QPointer>

class ManualFocusClock : public FocusClock {
 public:
  ManualFocusClock() { FocusClock::install(this); }
  ~ManualFocusClock() override { FocusClock::install(nullptr); }

  std::unique_ptr<OneShotTimer> makeTimer() override {
    auto timer = std::make_unique<Timer>(this);
    return timer;
  }

  // Moves time on; every timer whose moment has come fires, in order.
  void advance(int ms) {
    const qint64 until = now_ + ms;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* t : timers_)
        if (t->active && t->due <= until && (!next || t->due < next->due)) next = t;
      if (!next) break;
      now_ = next->due;
      next->active = false;
      next->onFire();
    }
    now_ = until;
  }

 private:
  struct Timer : OneShotTimer {
    explicit Timer(ManualFocusClock* clock) : clock(clock) { clock->timers_.append(this); }
    ~Timer() override { clock->timers_.removeAll(this); }
    void start(int ms, std::function<void()> fire) override {
      due = clock->now_ + ms;
      onFire = std::move(fire);
      active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    ManualFocusClock* clock;
    qint64 due = 0;
    bool active = false;
    std::function<void()> onFire;
  };

  qint64 now_ = 0;
  QList<Timer*> timers_;
};
