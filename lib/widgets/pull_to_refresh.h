#pragma once
// Pull to refresh over a scrolling view, by pointer: the content dragged down past its top
// further than a threshold and let go, or the wheel turned on upwards while the view is at its
// top, two notches within one turn. Each pull asks for one refresh; the view shows the pull and
// the refresh that follows it.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class PullToRefreshState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The scrolling view (a Flickable or one of its kind).
  Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
  // How far the pull has come, 0 to 1 (1: letting go refreshes).
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

 public:
  static constexpr double kDragDistance = 80;
  static constexpr int kWheelTurn = 240;  // two notches of a wheel
  static constexpr int kWheelPauseMs = 400;

  explicit PullToRefreshState(QObject* parent = nullptr);
  ~PullToRefreshState() override;

  QQuickItem* flickable() const { return flickable_; }
  void setFlickable(QQuickItem* flickable);
  double progress() const { return progress_; }

  // The view's vertical overshoot while the content is dragged (negative: past the top).
  void dragMoved(double overshoot);
  void dragEnded();
  // One wheel step (angle, positive upwards) with whether the view was at its top then.
  void wheelTurned(int angle, bool atTop);

 signals:
  void flickableChanged();
  void progressChanged();
  void refreshRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onDraggingChanged();
  void onOvershootChanged();

 private:
  void setProgress(double progress);

  QPointer<QQuickItem> flickable_;
  double progress_ = 0;
  double pulled_ = 0;
  int wheelPull_ = 0;
  // The wheel turn that refreshed goes on without a second refresh until it pauses.
  bool wheelSpent_ = false;
  QTimer wheelPause_;
};
