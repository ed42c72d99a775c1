#pragma once
// The application's one sleep timer: counts down a chosen time, ticking every second, and
// at the end asks whether the user is still watching (the prompt signal) before it runs
// its action; with nobody listening the action runs at once. The player screen registers
// its player while it plays, so an action that pauses acts on the player of the moment,
// not on one that an automatic next episode has since replaced.
#include "utils/clock.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Player;

class SleepTimerService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isActive READ isActive NOTIFY changed)

 public:
  using Action = std::function<void()>;

  static SleepTimerService& instance();
  explicit SleepTimerService(Clock* clock = nullptr, QObject* parent = nullptr);

  void startTimer(std::chrono::milliseconds duration, Action action);
  // Adds 15 minutes to a running countdown.
  void extendTimer();
  void cancelTimer();

  bool isActive() const { return static_cast<bool>(tick_); }
  std::optional<std::chrono::milliseconds> remainingTime() const;
  std::optional<std::chrono::milliseconds> duration() const { return duration_; }
  bool hasPendingAction() const { return static_cast<bool>(pendingAction_); }

  // Runs and forgets the action of the timer that ran out; a failure is logged.
  void executePendingCallback();

  // The player the screen plays on now; an unregister by an older screen changes nothing.
  void registerPlayer(Player* player);
  void unregisterPlayer(Player* player);
  Player* currentPlayer() const { return player_; }
  // An action that pauses whichever player is registered when it runs, then calls `then`.
  Action pauseCurrentPlayerAction(std::function<void()> then = {});

 signals:
  void changed();
  // The timer ran out: ask whether the user is still watching.
  void prompt();

 private:
  void onTick();

  Clock* clock_;
  std::unique_ptr<ClockTimer> tick_;
  std::optional<qint64> endMs_;
  std::optional<std::chrono::milliseconds> duration_;
  Action action_;
  Action pendingAction_;
  QPointer<Player> player_;
};
