/*
 * Keeps a deadline in clock milliseconds and compares it with the clock on every periodic tick,
 * rather than counting ticks down. When time is up, onTick moves the action into a pending slot,
 * emits the prompt or runs the action directly, and then cancels the countdown. The pending slot
 * outlives that cancel, so whoever answers the prompt can still call executePendingCallback.
 */
#include "services/sleep_timer_service.h"

#include "mpv/player.h"
#include "utils/app_logger.h"

#include <QMetaMethod>
#include <exception>

using namespace std::chrono_literals;

SleepTimerService& SleepTimerService::instance() {
  // Allocated once and never deleted, so no destructor runs during static teardown at exit.
  static auto* service = new SleepTimerService();
  return *service;
}

SleepTimerService::SleepTimerService(Clock* clock, QObject* parent)
    : QObject(parent), clock_(clock ? clock : &Clock::system()) {}

void SleepTimerService::startTimer(std::chrono::milliseconds duration, Action action) {
  cancelTimer();
  duration_ = duration;
  endMs_ = clock_->nowMs() + duration.count();
  action_ = std::move(action);
  pendingAction_ = nullptr;
  appLogger().d(QStringLiteral("Sleep timer started: %1 minutes")
                    .arg(std::chrono::duration_cast<std::chrono::minutes>(duration).count()));
  tick_ = clock_->startPeriodic(1s, [this] { onTick(); });
  emit changed();
}

void SleepTimerService::onTick() {
  const auto remaining = remainingTime();
  // The one-second margin absorbs ticks that come slightly late: with a 10 s timer, a ninth tick
  // at 9.005 s leaves 995 ms and expires now instead of a second past the end.
  if (!remaining || *remaining < 1s) {
    appLogger().d(QStringLiteral("Sleep timer expired, emitting prompt"));
    pendingAction_ = action_;
    if (!isSignalConnected(QMetaMethod::fromSignal(&SleepTimerService::prompt))) {
      appLogger().d(QStringLiteral("Sleep timer: no prompt listener, executing callback directly"));
      executePendingCallback();
    } else {
      appLogger().d(QStringLiteral("Sleep timer: emitting prompt to listeners"));
      emit prompt();
    }
    cancelTimer();
    return;
  }
  emit changed();
}

void SleepTimerService::extendTimer() {
  if (!endMs_) return;
  *endMs_ += 900000;
  duration_ = duration_.value_or(0ms) + 900s;
  appLogger().d(QStringLiteral("Sleep timer extended by 15 minutes"));
  emit changed();
}

void SleepTimerService::cancelTimer() {
  if (!tick_) return;
  appLogger().d(QStringLiteral("Sleep timer cancelled"));
  tick_.reset();
  endMs_.reset();
  duration_.reset();
  action_ = nullptr;
  emit changed();
}

std::optional<std::chrono::milliseconds> SleepTimerService::remainingTime() const {
  if (!endMs_) return std::nullopt;
  return std::chrono::milliseconds(qMax<qint64>(0, *endMs_ - clock_->nowMs()));
}

void SleepTimerService::executePendingCallback() {
  // Emptied before the call, so the action runs at most once even if it leads back here.
  Action action = std::move(pendingAction_);
  pendingAction_ = nullptr;
  if (!action) return;
  try {
    action();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Error executing pending sleep timer callback"), QString::fromUtf8(e.what()));
  } catch (...) {
    appLogger().e(QStringLiteral("Error executing pending sleep timer callback"));
  }
}

void SleepTimerService::registerPlayer(Player* player) { player_ = player; }

void SleepTimerService::unregisterPlayer(Player* player) {
  // A new screen may register before the old one unregisters; the comparison keeps the newer
  // player.
  if (player_ == player) player_ = nullptr;
}

SleepTimerService::Action SleepTimerService::pauseCurrentPlayerAction(std::function<void()> then) {
  return [this, then = std::move(then)] {
    if (Player* player = player_) {
      // The pointer is passed as a parameter because parameters are copied into the coroutine,
      // while a capture would die with the lambda. The task is not awaited, so `then` may run
      // before the pause completes.
      [](QPointer<Player> p) -> QCoro::Task<> {
        try {
          if (p) co_await p->pause();
        } catch (const std::exception& e) {
          appLogger().w(QStringLiteral("Sleep timer could not pause the player"), QString::fromUtf8(e.what()));
        }
      }(player);
    }
    if (then) then();
  };
}
