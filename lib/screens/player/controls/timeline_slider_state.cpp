/*
 * Turns pointer, drag and position input into one floating label for the slider. Each input
 * handler stores its value and emits changed(), on which the bound properties are read again;
 * label() then computes time and place afresh, and the text, the thumbnail and the box position
 * all derive from it. Seeks go out through the controls object, throttled during a drag and final
 * at its end. Nothing is cached, so the getters agree as long as the state is unchanged.
 */
#include "screens/player/controls/timeline_slider_state.h"

#include "screens/player/controls/controls_rules.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "utils/formatters.h"

#include <cstdlib>

using namespace std::chrono_literals;

TimelineSliderState::TimelineSliderState(QObject* parent) : QObject(parent) {}

PlexVideoControlsState* TimelineSliderState::controls() const { return controls_; }

void TimelineSliderState::setControls(PlexVideoControlsState* controls) {
  if (controls_ == controls) return;
  // Without this the former controls object would go on calling onPosition(), which reads the
  // position from the new one.
  disconnect(positionConnection_);
  controls_ = controls;
  if (controls_) {
    // Starting from the new object's position keeps the first update from counting as a jump from
    // the old one's.
    lastPositionMs_ = controls_->positionMs();
    positionConnection_ = connect(controls_, &PlexVideoControlsState::positionChanged, this, [this] { onPosition(); });
  }
  emit changed();
}

void TimelineSliderState::setWidth(double width) {
  if (width_ == width) return;
  width_ = width;
  emit changed();
}

void TimelineSliderState::setKeyboardFocused(bool value) {
  if (keyboardFocused_ == value) return;
  keyboardFocused_ = value;
  emit changed();
}

void TimelineSliderState::hover(double x) {
  hoverX_ = x;
  emit changed();
}

void TimelineSliderState::hoverExit() {
  hoverX_.reset();
  emit changed();
}

void TimelineSliderState::drag(double valueMs) {
  dragValue_ = valueMs;
  emit changed();
  if (controls_) controls_->throttledSeek(qint64(valueMs));
}

void TimelineSliderState::dragEnd(double valueMs) {
  // An empty drag value ends dragging() and lets the label fall back on the hover point or key
  // preview.
  dragValue_.reset();
  emit changed();
  if (controls_) controls_->finalizeSeek(qint64(valueMs));
}

void TimelineSliderState::onPosition() {
  const qint64 position = controls_->positionMs();
  // The distance counts in both directions: from 20000 to 10000 ms is a jump of 10000, over the
  // 500 ms limit, while a step of 250 ms in normal playback is not.
  const qint64 jump = std::llabs(position - lastPositionMs_);
  lastPositionMs_ = position;
  // After key seeks the label follows the position and goes 800 ms after the last jump.
  if (controls_->hasThumbnails() && !dragValue_ && jump > 500 && keyboardFocused_) {
    keyPreview_ = true;
    keySeekTimer_.start(800ms, [this] {
      keyPreview_ = false;
      emit changed();
    });
  }
  emit changed();
}

std::optional<TimelineSliderState::Label> TimelineSliderState::label() const {
  if (!controls_) return std::nullopt;
  const auto l = controls::timelineLabel(controls_->durationMs(), width_, dragValue_, hoverX_, keyPreview_,
                                         controls_->positionMs());
  if (!l) return std::nullopt;
  return Label{l->timeMs, l->x};
}

qint64 TimelineSliderState::labelTimeMs() const {
  const auto l = label();
  return l ? l->timeMs : 0;
}

QString TimelineSliderState::labelText() const {
  return formatDurationTimestamp(std::chrono::milliseconds(labelTimeMs()));
}

double TimelineSliderState::labelX() const {
  const auto l = label();
  // 0 is also a valid place, so labelVisible() has to tell whether there is a label.
  return l ? l->x : 0;
}

QString TimelineSliderState::thumbnailUrl() const {
  const auto l = label();
  if (!l || !controls_) return {};
  return controls_->thumbnailUrl(l->timeMs);
}

double TimelineSliderState::labelBoxLeft() const {
  const auto l = label();
  if (!l) return 0;
  // The box position depends on whether there is a thumbnail, so this looks up the URL as well.
  return controls::labelBoxLeft(l->x, width_, !thumbnailUrl().isEmpty());
}
