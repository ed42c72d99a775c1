#pragma once
// The sleep-timer page of the settings sheet: while a timer runs, the time left with "+15 min"
// and cancel; always the eight durations. Choosing one starts the application's one timer
// (replacing a running one) with an action that pauses this player and says so, then asks to
// close the sheet and confirms with a notice. The views hold nothing: the timer outlives them.
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include "mpv/player.h"
#include <QQuickItem>
class SleepTimerService;

class SleepTimerViewController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SleepTimerModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  // The item notices are shown for (the page).
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  // {minutes, label} for 5, 10, 15, 30, 45, 60, 90 and 120 minutes.
  Q_PROPERTY(QVariantList durations READ durations CONSTANT)

 public:
  explicit SleepTimerViewController(QObject* parent = nullptr);
  // Tests use a timer of their own.
  void setService(SleepTimerService* service);

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  bool active() const;
  QString remainingText() const;
  QString statusText() const;
  QVariantList durations() const;

  Q_INVOKABLE void chooseDuration(int minutes);
  Q_INVOKABLE void extend();
  // Stops the timer, then asks to close the sheet.
  Q_INVOKABLE void cancel();

  // "Active (<time left>)" while running, else "Off" (the settings menu's value).
  static QString formatSleepTimer(const SleepTimerService& service);

 signals:
  void playerChanged();
  void viewChanged();
  void changed();
  void closeRequested();

 private:
  SleepTimerService* service_ = nullptr;
  QPointer<Player> player_;
  QPointer<QQuickItem> view_;
};
