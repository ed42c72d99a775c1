#pragma once
// The editor of one delay of the running playback ("audio-delay" or "sub-delay"): taps step
// 100 ms, a held button 1000 ms every 200 ms, the slider covers ±5 s and applies on release,
// every change stays within ±60 s. Each applied offset is set on the player first and then
// handed to the caller (offsetApplied), which stores it; a failed player call stores nothing.
#include <QObject>
#include <QPointer>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class Clock;
class ClockTimer;
#include "mpv/player.h"

class SyncOffsetController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SyncOffsetModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(QString propertyName MEMBER propertyName_ NOTIFY propertyNameChanged)
  Q_PROPERTY(int initialOffset READ initialOffset WRITE setInitialOffset NOTIFY initialOffsetChanged)
  Q_PROPERTY(QString label MEMBER label_ NOTIFY offsetChanged)
  Q_PROPERTY(double currentOffset READ currentOffset NOTIFY offsetChanged)
  Q_PROPERTY(QString offsetText READ offsetText NOTIFY offsetChanged)
  Q_PROPERTY(QString description READ description NOTIFY offsetChanged)
  Q_PROPERTY(double sliderValue READ sliderValue NOTIFY offsetChanged)
  Q_PROPERTY(bool canReset READ canReset NOTIFY offsetChanged)

 public:
  static constexpr double kLimit = 60000;
  static constexpr double kSliderLimit = 5000;
  static constexpr double kTapStep = 100;
  static constexpr double kHoldStep = 1000;

  explicit SyncOffsetController(QObject* parent = nullptr);
  ~SyncOffsetController() override;

  // Tests drive the hold repeat on their own clock.
  void setClock(Clock* clock) { clock_ = clock; }

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  int initialOffset() const { return initialOffset_; }
  void setInitialOffset(int offset);
  double currentOffset() const { return currentOffset_; }
  QString offsetText() const;
  QString description() const;
  double sliderValue() const;
  bool canReset() const { return currentOffset_ != 0; }

  Q_INVOKABLE void increment();
  Q_INVOKABLE void decrement();
  Q_INVOKABLE void startLongPressIncrement();
  Q_INVOKABLE void startLongPressDecrement();
  Q_INVOKABLE void stopLongPress();
  Q_INVOKABLE void reset();
  // The slider moves: the number follows, nothing is sent.
  Q_INVOKABLE void drag(double value);
  // The thumb is released: the shown offset is applied.
  Q_INVOKABLE void release();

  // Sets the player property, then reports the whole number of ms.
  QCoro::Task<> applyOffset(double offsetMs);

 signals:
  void playerChanged();
  void propertyNameChanged();
  void initialOffsetChanged();
  void offsetChanged();
  void offsetApplied(int offsetMs);

 private:
  void step(double by);
  void startRepeat(double by);

  QPointer<Player> player_;
  QString propertyName_;
  QString label_;
  int initialOffset_ = 0;
  double currentOffset_ = 0;
  Clock* clock_ = nullptr;
  std::unique_ptr<ClockTimer> longPressTimer_;
};
