/*
 * Turns arrow keys on the desktop bar into focus moves and timeline seeks. A handler drops
 * auto-repeat releases, classifies the event and passes it to the matching key method; the button
 * rows pick a left and right neighbour and leave the move to directional(), while the timeline
 * steps keySeek_ and sends the target to the overlay's throttled seek. A handled result marks the
 * event accepted. The held-key count in keySeek_ lasts until a left or right release, a vertical
 * move or the loss of focus resets it.
 */
#include "screens/player/controls/desktop_video_controls_state.h"

#include "focus/focus_node.h"
#include "screens/player/controls/plex_video_controls_state.h"

DesktopVideoControlsState::DesktopVideoControlsState(QObject* parent)
    : QObject(parent),
      timelineFocusNode_(new FocusNode(QStringLiteral("Timeline"), this)),
      volumeFocusNode_(new FocusNode(QStringLiteral("Volume"), this)) {
  // The order is fixed by index: playPauseFocusNode() reads entry 3, and entry 6 is the neighbour
  // of the volume slider.
  for (const char* label : {"PrevItem", "PrevChapter", "SkipBack", "PlayPause", "SkipForward", "NextChapter", "NextItem"})
    buttonFocusNodes_ << new FocusNode(QString::fromLatin1(label), this);
  for (int i = 0; i < 8; ++i) trackControlFocusNodes_ << new FocusNode(QStringLiteral("TrackControl%1").arg(i), this);
}

DesktopVideoControlsState::~DesktopVideoControlsState() {
  for (FocusNode* node : trackControlFocusNodes_) node->detach();
}

PlexVideoControlsState* DesktopVideoControlsState::controls() const { return controls_; }

void DesktopVideoControlsState::setControls(PlexVideoControlsState* controls) {
  if (controls_ == controls) return;
  controls_ = controls;
  emit controlsChanged();
}

void DesktopVideoControlsState::requestPlayPauseFocus() { playPauseFocusNode()->requestFocus(); }
void DesktopVideoControlsState::requestTimelineFocus() { timelineFocusNode_->requestFocus(); }

void DesktopVideoControlsState::navigateFromTrackToVolume() {
  volumeFocusNode_->requestFocus();
  restartHideTimer();
}

void DesktopVideoControlsState::restartHideTimer() {
  if (controls_) controls_->restartHideTimerIfPlaying();
}

// Losing focus may mean the key's release arrives elsewhere, so the repeat count is cleared here
// too.
void DesktopVideoControlsState::onFocusChange(bool hasFocus) {
  if (hasFocus)
    restartHideTimer();
  else
    keySeek_.reset();
}

// A null neighbour still consumes the key, so focus stays put at the end of a row. Down and
// releases are reported as ignored.
KeyEventResult DesktopVideoControlsState::directional(int key, KeyEventKind kind, FocusNode* left, FocusNode* right) {
  if (kind == KeyEventKind::up) return KeyEventResult::ignored;
  if (key == Qt::Key_Left) {
    if (left) left->requestFocus();
  } else if (key == Qt::Key_Right) {
    if (right) right->requestFocus();
  } else if (key == Qt::Key_Up) {
    timelineFocusNode_->requestFocus();
  } else {
    return KeyEventResult::ignored;
  }
  restartHideTimer();
  return KeyEventResult::handled;
}

// Position 0 has no left neighbour; position 6 leads right to the volume, as position 3 leads to 2
// and 4.
KeyEventResult DesktopVideoControlsState::buttonKey(int position, int key, KeyEventKind kind) {
  FocusNode* left = position > 0 ? buttonFocusNodes_.value(position - 1) : nullptr;
  FocusNode* right = position < 6 ? buttonFocusNodes_.value(position + 1) : volumeFocusNode_;
  return directional(key, kind, left, right);
}

KeyEventResult DesktopVideoControlsState::volumeKey(int key, KeyEventKind kind) {
  return directional(key, kind, buttonFocusNodes_[6], trackControlFocusNodes_[0]);
}

KeyEventResult DesktopVideoControlsState::trackControlKey(int index, int count, int key, KeyEventKind kind) {
  if (index == 0 && key == Qt::Key_Left && kind != KeyEventKind::up) {
    navigateFromTrackToVolume();
    return KeyEventResult::handled;
  }
  FocusNode* left = index > 0 ? trackControlFocusNodes_.value(index - 1) : nullptr;
  // With a count of 3, index 2 has no right neighbour, even though nodes for further buttons
  // exist.
  FocusNode* right = index + 1 < count ? trackControlFocusNodes_.value(index + 1) : nullptr;
  return directional(key, kind, left, right);
}

KeyEventResult DesktopVideoControlsState::timelineKey(int key, KeyEventKind kind) {
  if (kind == KeyEventKind::up) {
    if (key == Qt::Key_Left || key == Qt::Key_Right) keySeek_.reset();
    return KeyEventResult::ignored;
  }
  if (key == Qt::Key_Up) {
    keySeek_.reset();
    if (controls_) controls_->hideControlsFromKeyboard();
    return KeyEventResult::handled;
  }
  if (key == Qt::Key_Down) {
    keySeek_.reset();
    requestPlayPauseFocus();
    restartHideTimer();
    return KeyEventResult::handled;
  }
  if (key != Qt::Key_Left && key != Qt::Key_Right) return KeyEventResult::ignored;
  // The key is consumed even when control is not allowed, so it cannot be taken for a focus move.
  if (!controls_ || !controls_->canControl()) return KeyEventResult::handled;
  const auto direction =
      key == Qt::Key_Right ? controls::TimelineKeySeek::Direction::right : controls::TimelineKeySeek::Direction::left;
  // Position and duration are read anew for each key event; without a target there is neither a
  // seek nor a restart of the hide timer.
  if (const auto target =
          keySeek_.step(direction, kind == KeyEventKind::repeat, controls_->positionMs(), controls_->durationMs())) {
    controls_->throttledSeek(*target);
    restartHideTimer();
  }
  return KeyEventResult::handled;
}

namespace {
bool accept(QObject* keyEvent, KeyEventResult result) {
  const bool handled = result == KeyEventResult::handled;
  if (handled) keyEvent->setProperty("accepted", true);
  return handled;
}
}  // namespace

bool DesktopVideoControlsState::handleButtonKeyEvent(int position, QObject* keyEvent, bool released) {
  if (!keyEvent || (released && keyEvent->property("isAutoRepeat").toBool())) return false;
  return accept(keyEvent, buttonKey(position, keyEvent->property("key").toInt(), keyEventKind(keyEvent, released)));
}

bool DesktopVideoControlsState::handleVolumeKeyEvent(QObject* keyEvent, bool released) {
  if (!keyEvent || (released && keyEvent->property("isAutoRepeat").toBool())) return false;
  return accept(keyEvent, volumeKey(keyEvent->property("key").toInt(), keyEventKind(keyEvent, released)));
}

bool DesktopVideoControlsState::handleTimelineKeyEvent(QObject* keyEvent, bool released) {
  // A held key can send auto-repeat releases between its presses. Passed on, each would reset
  // keySeek_, and the step would never grow.
  if (!keyEvent || (released && keyEvent->property("isAutoRepeat").toBool())) return false;
  return accept(keyEvent, timelineKey(keyEvent->property("key").toInt(), keyEventKind(keyEvent, released)));
}

bool DesktopVideoControlsState::handleTrackControlKeyEvent(int index, int count, QObject* keyEvent, bool released) {
  if (!keyEvent || (released && keyEvent->property("isAutoRepeat").toBool())) return false;
  return accept(keyEvent,
                trackControlKey(index, count, keyEvent->property("key").toInt(), keyEventKind(keyEvent, released)));
}
