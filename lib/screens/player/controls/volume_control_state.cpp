/*
 * Links the volume slider, mute button, wheel and keys to the player and the stored setting. The
 * volume itself is not kept here: volume() reads it from the controls object, whose volumeChanged
 * is passed on as changed(). User input of each kind ends in setVolume(), which sends the value to
 * the player and, if asked, writes it to the settings in a separate coroutine. Keys pass through
 * handleKeyEvent() to onKey(), where the adjust mode decides whether this control or the desktop
 * bar gets them.
 */
#include "screens/player/controls/volume_control_state.h"

#include "mpv/player.h"
#include "screens/player/controls/controls_rules.h"
#include "screens/player/controls/desktop_video_controls_state.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <algorithm>

VolumeControlState::VolumeControlState(QObject* parent) : QObject(parent) {}

PlexVideoControlsState* VolumeControlState::controls() const { return controls_; }

void VolumeControlState::setControls(PlexVideoControlsState* controls) {
  if (controls_ == controls) return;
  disconnect(volumeConnection_);
  controls_ = controls;
  if (controls_)
    volumeConnection_ = connect(controls_, &PlexVideoControlsState::volumeChanged, this, &VolumeControlState::changed);
  emit changed();
}

DesktopVideoControlsState* VolumeControlState::bar() const { return bar_; }

void VolumeControlState::setBar(DesktopVideoControlsState* bar) {
  if (bar_ == bar) return;
  bar_ = bar;
  emit changed();
}

void VolumeControlState::setMaxVolume(int value) {
  maxVolume_ = value;
  emit changed();
}

void VolumeControlState::load() {
  QPointer<VolumeControlState> self(this);
  // The pointer is passed as a parameter because parameters are copied into the coroutine frame,
  // while a capture would die with the temporary lambda at the first suspension.
  [](QPointer<VolumeControlState> self) -> QCoro::Task<> {
    SettingsService* settings = co_await SettingsService::getInstance();
    // The control may have been destroyed while the settings were awaited; the guarded pointer is
    // then null.
    if (self) self->setMaxVolume(settings->getMaxVolume());
  }(self);
}

double VolumeControlState::volume() const { return controls_ ? controls_->volume() : 100.0; }

// The slider can't leave its range: a volume of 130 with a maximum of 100 shows as 100, while
// volume() still returns 130.
double VolumeControlState::sliderValue() const { return std::clamp(volume(), 0.0, double(maxVolume_)); }

double VolumeControlState::markLeft() const { return controls::volumeMarkLeft(maxVolume_).value_or(-1); }

// The two halves are independent: with no usable player the value is still stored if `store` is
// set, and a failure in one does not stop the other.
void VolumeControlState::setVolume(double value, bool store) {
  Player* player = controls_ ? controls_->player() : nullptr;
  if (player && !player->isDisposed()) {
    [](QPointer<Player> player, double value) -> QCoro::Task<> {
      try {
        if (player) co_await player->setVolume(value);
      } catch (...) {
        appLogger().w(QStringLiteral("Setting the volume failed"), currentFailureText());
      }
    }(player, value);
  }
  if (store) {
    // A failed store is not reported; the player keeps the new volume.
    [](double value) -> QCoro::Task<> {
      try {
        SettingsService* settings = co_await SettingsService::getInstance();
        co_await settings->setVolume(value);
      } catch (...) {
      }
    }(value);
  }
}

void VolumeControlState::toggleMute() {
  // Unmuting returns to 100, not to the level before muting.
  setVolume(muted() ? 100.0 : 0.0, true);
}

// Not stored, so a drag doesn't write the settings at each movement; dragEnd() stores the final
// value.
void VolumeControlState::drag(double value) { setVolume(value, false); }

void VolumeControlState::dragEnd(double value) { setVolume(value, true); }

void VolumeControlState::wheel(double angleDeltaY, double pixelDeltaY) {
  const double delta = controls::wheelScrollDelta(angleDeltaY, pixelDeltaY);
  // The step starts from volume(), not from the clamped slider value.
  setVolume(controls::wheelVolume(volume(), delta, maxVolume_), true);
  restartHideTimer();
}

void VolumeControlState::restartHideTimer() {
  if (controls_) controls_->restartHideTimerIfPlaying();
}

void VolumeControlState::enterAdjustMode() {
  if (adjustMode_) return;
  adjustMode_ = true;
  emit changed();
}

void VolumeControlState::leaveAdjustMode() {
  if (!adjustMode_) return;
  adjustMode_ = false;
  emit changed();
}

void VolumeControlState::onFocusChange(bool hasFocus) {
  // The adjust mode must not outlast the focus, or the arrows would still change the volume when
  // the focus returns.
  if (!hasFocus) leaveAdjustMode();
  if (bar_) bar_->onFocusChange(hasFocus);
}

// Outside the adjust mode, presses go to the bar and releases are ignored. Inside it, Left and
// Right step the volume, Select and Back leave the mode, Up and Down leave it and move on through
// the bar, and other presses are swallowed.
KeyEventResult VolumeControlState::onKey(int key, KeyEventKind kind) {
  if (!adjustMode_) {
    if (kind == KeyEventKind::up || !bar_) return KeyEventResult::ignored;
    return bar_->volumeKey(key, kind);
  }
  // Tested before releases are filtered out, because the back-key helper is given the kind of
  // event too.
  if (DpadKeyExtension::isBackKey(key)) return handleBackKeyAction(key, kind, [this] { leaveAdjustMode(); });
  restartHideTimer();
  if (kind == KeyEventKind::up) return KeyEventResult::ignored;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    setVolume(controls::stepVolume(volume(), key == Qt::Key_Right, maxVolume_), true);
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isSelectKey(key)) {
    leaveAdjustMode();
    return KeyEventResult::handled;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    leaveAdjustMode();
    return bar_ ? bar_->volumeKey(key, kind) : KeyEventResult::ignored;
  }
  return KeyEventResult::handled;  // dropped
}

bool VolumeControlState::handleKeyEvent(QObject* keyEvent, bool released) {
  // Qt also sends releases while a held key repeats; these are dropped so that just the real
  // release gets through.
  if (!keyEvent || (released && keyEvent->property("isAutoRepeat").toBool())) return false;
  const bool handled =
      onKey(keyEvent->property("key").toInt(), keyEventKind(keyEvent, released)) == KeyEventResult::handled;
  if (handled) keyEvent->setProperty("accepted", true);
  return handled;
}
