// Clicks, taps, double taps and long presses on the picture: the click that shows the
// controls or toggles playback, the double click that toggles full screen, the touch skip
// zones with their bubble, and press-and-hold at double speed.
#include "screens/player/controls/plex_video_controls_state.h"

#include "mpv/player.h"
#include "screens/player/controls/controls_rules.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

using namespace std::chrono_literals;

namespace {
// The player is checked when the coroutine starts, and a failure is only logged, so callers can
// update their own state without waiting for the rate to change.
void setRateDetached(QPointer<Player> player, double rate) {
  [](QPointer<Player> player, double rate) -> QCoro::Task<> {
    try {
      if (player && !player->isDisposed()) co_await player->setRate(rate);
    } catch (...) {
      appLogger().w(QStringLiteral("Setting the rate failed"), currentFailureText());
    }
  }(std::move(player), rate);
}
}  // namespace

// Touch acts by zone and leaves at once. With a mouse each click acts immediately, so a double
// click runs the single action twice, which cancels itself out, and then toggles full screen.
void PlexVideoControlsState::handleControlsOverlayTap(double x, double y, double width, double height) {
  if (isMobile_) {
    switch (controls::touchZoneOf(x, y, width, height)) {
      case controls::TouchZone::skipBackward: handleTapInSkipZone(false); return;
      case controls::TouchZone::skipForward: handleTapInSkipZone(true); return;
      case controls::TouchZone::toggle: toggleControls(); return;
    }
  }
  if (canControl_ && clickVideoTogglesPlayback_)
    playOrPause();
  else
    toggleControls();
  // The first click of a double click has already run its own action.
  const qint64 now = clock_->nowMs();
  // Clicks at 1000 and 1200 ms are 200 ms apart and count as a double click. The reset keeps a
  // third click from pairing with the second.
  if (lastTapTime_ && now - *lastTapTime_ < 250) {
    lastTapTime_.reset();
    toggleFullscreen();
  } else {
    lastTapTime_ = now;
  }
}

void PlexVideoControlsState::handleTapInSkipZoneDesktop() {
  if (canControl_ && clickVideoTogglesPlayback_) playOrPause();
  toggleControls();
}

// Unlike the overlay click, the single action waits here: a second tap while the timer runs
// cancels it, so a double tap toggles full screen without touching playback or the controls.
void PlexVideoControlsState::handleDesktopBandTap() {
  if (bandTapTimer_.isActive()) {
    bandTapTimer_.cancel();
    toggleFullscreen();
    return;
  }
  bandTapTimer_.start(std::chrono::milliseconds(kDoubleTapTimeoutMs), [this] { handleTapInSkipZoneDesktop(); });
}

void PlexVideoControlsState::handleTapInSkipZone(bool forward) {
  singleTapTimer_.cancel();
  const qint64 now = clock_->nowMs();
  // Taps within 200 ms after a skip are dropped, so the tail of a fast series does not start a new
  // pair.
  if (lastSkipTime_ && now - *lastSkipTime_ < 200) return;
  // A first, late or other-side tap only arms the pair and shows or hides the controls 250 ms
  // later. Right taps at 1000 and 1180 ms form a pair; the second has already cancelled that
  // timer.
  if (!lastTapTime_ || now - *lastTapTime_ >= 250 || lastTapWasForward_ != forward) {
    lastTapTime_ = now;
    lastTapWasForward_ = forward;
    singleTapTimer_.start(250ms, [this] { toggleControls(); });
    return;
  }
  lastTapTime_.reset();
  handleDoubleTapSkip(forward, showDoubleTapFeedback_ && doubleTapFeedbackForward_ == forward);
}

void PlexVideoControlsState::handleDoubleTapSkip(bool forward, bool stacking) {
  if (!canControl_ || !player_ || player_->isDisposed()) return;
  // Only the number in the bubble adds up; each skip still seeks by one step. With a step of 10,
  // two double taps on the same side while the bubble is shown display 10, then 20.
  accumulatedSkipSeconds_ = stacking ? accumulatedSkipSeconds_ + seekTimeSmall_ : seekTimeSmall_;
  const PlayerDuration offset = std::chrono::seconds(forward ? seekTimeSmall_ : -seekTimeSmall_);
  emit seekCompleted(seekWithClamping(*player_, offset).count());
  showSkipFeedback(forward);
  lastSkipTime_ = clock_->nowMs();
}

void PlexVideoControlsState::showSkipFeedback(bool forward) {
  doubleTapFeedbackForward_ = forward;
  showDoubleTapFeedback_ = true;
  doubleTapFeedbackOpacity_ = 1;
  emit gestureChanged();
  doubleTapFeedbackTimer_.start(1200ms, [this] {
    doubleTapFeedbackOpacity_ = 0;
    emit gestureChanged();
    // The fade takes the tokens' slow duration.
    doubleTapFeedbackTimer_.start(300ms, [this] {
      showDoubleTapFeedback_ = false;
      accumulatedSkipSeconds_ = 0;
      emit gestureChanged();
    });
  });
}

void PlexVideoControlsState::handleLongPressStart() {
  if (!canControl_ || !player_ || player_->isDisposed()) return;
  isLongPressing_ = true;
  rateBeforeLongPress_ = player_->state().rate;
  showSpeedIndicator_ = true;
  emit gestureChanged();
  setRateDetached(player_, 2.0);
}

void PlexVideoControlsState::handleLongPressEnd() {
  // An end without a started press, as for a guest without control, must not touch the rate.
  if (!isLongPressing_) return;
  setRateDetached(player_, rateBeforeLongPress_.value_or(1.0));
  isLongPressing_ = false;
  rateBeforeLongPress_.reset();
  showSpeedIndicator_ = false;
  emit gestureChanged();
}
