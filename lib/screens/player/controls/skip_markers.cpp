// The skip-intro/credits button: which marker the playhead is in, the auto-skip countdown
// (a tick every 200 ms), the button's 7-s dismissal and the skip itself.
#include "screens/player/controls/plex_video_controls_state.h"

#include "mpv/player.h"
#include "screens/player/controls/controls_rules.h"
#include "utils/app_logger.h"

#include <algorithm>

using namespace std::chrono_literals;

// Called with each new playhead position. Until the markers are loaded it leaves the current
// marker and both timers as they are.
void PlexVideoControlsState::onPosition(qint64 positionMs) {
  if (markers_.isEmpty() || !markersLoaded_) return;
  std::optional<PlexMarker> found;
  for (const PlexMarker& marker : markers_) {
    // The end is exclusive: a marker from 10000 to 40000 ms still matches at 39999 and no longer
    // at 40000. Where markers overlap, the first in the list wins.
    if (marker.startTimeOffset <= positionMs && positionMs < marker.endTimeOffset) {
      found = marker;
      break;
    }
  }
  // Equal values mean the playhead is still in the same marker, or still in none, so further
  // positions don't restart the countdown.
  if (found == currentMarker_) return;
  currentMarker_ = found;
  // A dismissal counts for one marker, so the flag is cleared whenever the current marker changes.
  skipButtonDismissed_ = false;
  emit markerChanged();
  if (!found) {
    cancelAutoSkipTimer();
    skipButtonDismissTimer_.cancel();
  } else {
    startAutoSkipTimer(*found);
    if (!shouldAutoSkipForMarker(*found)) startSkipButtonDismissTimer();
  }
}

bool PlexVideoControlsState::shouldAutoSkipForMarker(const PlexMarker& marker) const {
  return marker.isCredits() ? autoSkipCredits_ : autoSkipIntro_;
}

bool PlexVideoControlsState::shouldShowAutoSkip() const {
  return currentMarker_ && shouldAutoSkipForMarker(*currentMarker_);
}

void PlexVideoControlsState::startAutoSkipTimer(const PlexMarker& marker) {
  cancelAutoSkipTimer();
  if (!shouldAutoSkipForMarker(marker) || autoSkipDelay_ <= 0) return;
  autoSkipProgress_ = 0;
  // The delay is in seconds: 5 gives 5 * 1000 / 200 = 25 ticks, and at n = 5 the progress is 0.2.
  const double ticks = autoSkipDelay_ * 1000.0 / 200.0;
  autoSkipTimer_.start(200ms, [this, marker, ticks](int n) {
    // The lambda holds its own copy of the marker, so a countdown whose marker was left or skipped
    // stops here.
    if (currentMarker_ != marker) {
      autoSkipTimer_.cancel();
      return;
    }
    autoSkipProgress_ = std::clamp(n / ticks, 0.0, 1.0);
    if (n >= ticks) {
      autoSkipTimer_.cancel();
      try {
        performAutoSkip();
      } catch (...) {
      }
    }
    emit markerChanged();
  });
  emit markerChanged();
}

void PlexVideoControlsState::cancelAutoSkipTimer() {
  autoSkipTimer_.cancel();
  autoSkipProgress_ = 0;
  emit markerChanged();
}

void PlexVideoControlsState::startSkipButtonDismissTimer() {
  skipButtonDismissTimer_.start(7s, [this] {
    if (!currentMarker_) return;
    // The marker stays current and just the flag changes; the markerChanged() that announces it
    // comes from cancelAutoSkipTimer().
    skipButtonDismissed_ = true;
    cancelAutoSkipTimer();
  });
}

void PlexVideoControlsState::performAutoSkip() {
  if (!currentMarker_) return;
  if (currentMarker_->isCredits() && hasNext_)
    emit nextRequested();  // the screen plays the next item
  else
    skipMarker();
}

void PlexVideoControlsState::skipMarker() {
  if (currentMarker_) {
    // The end is read first because reset() destroys the marker that holds it.
    const qint64 end = currentMarker_->endTime().count();
    currentMarker_.reset();
    seekToPosition(end);
  }
  cancelAutoSkipTimer();
  skipButtonDismissTimer_.cancel();
  emit markerChanged();
}

// A press takes the countdown's route, so on credits with a next item it asks for that item
// instead of seeking.
void PlexVideoControlsState::skipMarkerPressed() {
  if (autoSkipTimer_.isActive()) cancelAutoSkipTimer();
  performAutoSkip();
}

QString PlexVideoControlsState::skipButtonLabel() const {
  if (!currentMarker_) return {};
  return controls::skipMarkerLabel(*currentMarker_, hasNext_, autoSkipTimer_.isActive() && shouldShowAutoSkip(),
                                   autoSkipDelay_, autoSkipProgress_);
}
