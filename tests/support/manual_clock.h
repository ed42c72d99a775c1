#pragma once
// A clock for tests: time moves only when the test advances it, and timers fire for every
// moment crossed, in time order (a periodic timer once per interval, a single shot once).
#include "utils/clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace testing_support {

class ManualClock : public Clock {
 public:
  explicit ManualClock(qint64 startMs = 1'000'000) : now_(startMs) {}

  qint64 nowMs() const override { return now_; }

  std::unique_ptr<ClockTimer> startPeriodic(std::chrono::milliseconds interval,
                                            std::function<void()> callback) override {
    auto entry = std::make_shared<Entry>(Entry{interval.count(), now_ + interval.count(), std::move(callback)});
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
  }

  std::unique_ptr<ClockTimer> startSingleShot(std::chrono::milliseconds delay,
                                              std::function<void()> callback) override {
    auto entry = std::make_shared<Entry>(Entry{0, now_ + delay.count(), std::move(callback)});
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
  }

  // Moves time forward, firing every due timer at its moment.
  void advance(std::chrono::milliseconds by) {
    const qint64 target = now_ + by.count();
    for (;;) {
      std::shared_ptr<Entry> next;
      for (const auto& weak : entries_)
        if (auto e = weak.lock(); e && !e->spent && e->due <= target && (!next || e->due < next->due)) next = e;
      if (!next) break;
      now_ = next->due;
      next->due += next->interval;
      next->spent = next->interval == 0;
      next->callback();
    }
    now_ = target;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& w) { return w.expired(); }),
                   entries_.end());
  }

  // How long until the next timer fires; -1 with none running.
  qint64 nextDueInMs() const {
    qint64 next = -1;
    for (const auto& weak : entries_)
      if (auto e = weak.lock(); e && !e->spent && (next < 0 || e->due < next)) next = e->due;
    return next < 0 ? -1 : next - now_;
  }

  int activeTimers() const {
    return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& w) {
      const auto e = w.lock();
      return e && !e->spent;
    }));
  }

 private:
  struct Entry {
    qint64 interval;  // 0: a single shot
    qint64 due;
    std::function<void()> callback;
    bool spent = false;
  };
  struct Handle : ClockTimer {
    explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
    std::shared_ptr<Entry> entry;
  };
  qint64 now_;
  std::vector<std::weak_ptr<Entry>> entries_;
};

// A ManualClock that code without a clock of its own (Clock::current) runs on while it lives.
class InstalledManualClock : public ManualClock {
 public:
  InstalledManualClock() { Clock::install(this); }
  ~InstalledManualClock() override { Clock::install(nullptr); }
};

}  // namespace testing_support
