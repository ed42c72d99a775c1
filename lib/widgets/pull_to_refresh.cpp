/*
 * Turns drags past the top and upward wheel turns of one watched view into refresh requests. The
 * view's drag signals lead to dragMoved and dragEnded, its wheel events pass through the event
 * filter to wheelTurned, and both drive one progress value. A drag refreshes on release, the wheel
 * as soon as it has turned far enough.
 */
#include "widgets/pull_to_refresh.h"

#include <QQuickItem>
#include <QWheelEvent>

#include <algorithm>

PullToRefreshState::PullToRefreshState(QObject* parent) : QObject(parent) {
  wheelPause_.setSingleShot(true);
  wheelPause_.setInterval(kWheelPauseMs);
  connect(&wheelPause_, &QTimer::timeout, this, [this] {
    wheelPull_ = 0;
    wheelSpent_ = false;
    // A drag under way keeps its own progress when the wheel pause runs out.
    if (pulled_ == 0) setProgress(0);
  });
}

PullToRefreshState::~PullToRefreshState() {
  if (flickable_) flickable_->removeEventFilter(this);
}

void PullToRefreshState::setFlickable(QQuickItem* flickable) {
  if (flickable_ == flickable) return;
  if (flickable_) {
    flickable_->removeEventFilter(this);
    disconnect(flickable_, nullptr, this, nullptr);
  }
  flickable_ = flickable;
  if (flickable_) {
    flickable_->installEventFilter(this);
    // Flickable's C++ class is not public API, so its signals are connected by name at run time.
    connect(flickable_, SIGNAL(draggingChanged()), this, SLOT(onDraggingChanged()));
    connect(flickable_, SIGNAL(verticalOvershootChanged()), this, SLOT(onOvershootChanged()));
  }
  emit flickableChanged();
}

void PullToRefreshState::setProgress(double progress) {
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == progress_) return;
  progress_ = progress;
  emit progressChanged();
}

void PullToRefreshState::dragMoved(double overshoot) {
  // An overshoot of -40 gives progress 0.5; one past the bottom is positive and counts as 0.
  pulled_ = std::max(0.0, -overshoot);
  setProgress(pulled_ / kDragDistance);
}

void PullToRefreshState::dragEnded() {
  const bool refresh = pulled_ >= kDragDistance;
  // Reset before the signal, so its receivers already see an idle state.
  pulled_ = 0;
  setProgress(0);
  if (refresh) emit refreshRequested();
}

void PullToRefreshState::wheelTurned(int angle, bool atTop) {
  wheelPause_.start();
  if (angle <= 0 || !atTop) {
    // Down, or the content still moving up to its top: no pull.
    wheelPull_ = 0;
    // A downward step ends the spent turn; an upward one away from the top does not.
    wheelSpent_ = angle > 0 && wheelSpent_;
    setProgress(0);
    return;
  }
  if (wheelSpent_) return;
  wheelPull_ += angle;
  setProgress(double(wheelPull_) / kWheelTurn);
  if (wheelPull_ < kWheelTurn) return;
  wheelPull_ = 0;
  wheelSpent_ = true;
  setProgress(0);
  emit refreshRequested();
}

bool PullToRefreshState::eventFilter(QObject* watched, QEvent* event) {
  if (watched == flickable_ && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The view's place before the step moves it: a step that brings it to the top pulls nothing.
    wheelTurned(wheel->angleDelta().y(), flickable_->property("atYBeginning").toBool());
  }
  // The event is only observed, so the view still scrolls.
  return false;
}

void PullToRefreshState::onDraggingChanged() {
  if (flickable_ && !flickable_->property("dragging").toBool()) dragEnded();
}

void PullToRefreshState::onOvershootChanged() {
  if (flickable_ && flickable_->property("dragging").toBool())
    dragMoved(flickable_->property("verticalOvershoot").toDouble());
}
