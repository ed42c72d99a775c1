// The overlay on the player screen: its inputs follow the screen's state, and what the user
// asks of the screen (leave, next, previous, seeks for watch together, the picture fit,
// ambient light, the controls' visibility) goes to it.
#include "screens/player/controls/plex_video_controls_state.h"

#include "main/main_app_state.h"
#include "screens/player/video_player_screen.h"

// Attaching a screen links the two objects both ways: several screen signals lead to one slot that
// copies the inputs over again, while the overlay's requests go straight to the screen's own
// slots. Both directions share one connection list, so changing screens cuts them together.
// Passing null only detaches: the inputs copied last, the player among them, stay as they were.
VideoPlayerScreenState* PlexVideoControlsState::screen() const { return screen_; }

void PlexVideoControlsState::setScreen(VideoPlayerScreenState* screen) {
  if (screen_ == screen) return;
  for (const auto& c : screenConnections_) disconnect(c);
  screenConnections_.clear();
  screen_ = screen;
  if (screen_) {
    using S = VideoPlayerScreenState;
    // A clock given through setClock wins. Otherwise the screen's clock is taken before the sync
    // below hands over the player.
    if (!clockInjected_) useClock(&S::clock());
    for (auto change : {&S::inputsChanged, &S::playerChanged, &S::neighboursChanged, &S::mediaChanged,
                        &S::sessionChanged, &S::pipChanged, &S::hasFirstFrameChanged})
      screenConnections_ << connect(screen_, change, this, &PlexVideoControlsState::syncFromScreen);
    screenConnections_ << connect(this, &PlexVideoControlsState::backRequested, screen_, &S::handleBackButton);
    screenConnections_ << connect(this, &PlexVideoControlsState::nextRequested, screen_, &S::playNext);
    screenConnections_ << connect(this, &PlexVideoControlsState::previousRequested, screen_, &S::playPrevious);
    screenConnections_ << connect(this, &PlexVideoControlsState::seekCompleted, screen_, &S::seekCompleted);
    screenConnections_ << connect(this, &PlexVideoControlsState::cycleBoxFitModeRequested, screen_,
                                  &S::cycleBoxFitMode);
    screenConnections_ << connect(this, &PlexVideoControlsState::toggleAmbientLightingRequested, screen_,
                                  &S::toggleAmbientLighting);
    screenConnections_ << connect(this, &PlexVideoControlsState::controlsVisibleChanged, screen_,
                                  &S::setControlsVisible);
    if (MainAppState::exists()) setShaderProvider(MainAppState::instance().shaderProvider());
    // The connections report later changes only, so the present values are copied once here, and
    // the next line likewise passes on the current visibility.
    syncFromScreen();
    screen_->setControlsVisible(showControls_);
  }
  emit screenChanged();
}

void PlexVideoControlsState::syncFromScreen() {
  if (!screen_) return;
  // An item is identified by rating key and server id together; a change to its other fields alone
  // does not set the metadata again.
  if (!(screen_->metadata().ratingKey == metadata_.ratingKey && screen_->metadata().serverId == metadata_.serverId))
    setMetadata(screen_->metadata());
  setPlayer(screen_->player());
  setShaderService(screen_->shaderService());
  setHasNext(screen_->hasNext());
  setHasPrevious(screen_->hasPrevious());
  setCanControl(screen_->canControl());
  setHasFirstFrame(screen_->hasFirstFrame());
  setPipActive(screen_->isPipActive());
  setSelectedMediaIndex(screen_->selectedMediaIndex());
  setVersionCount(int(screen_->availableVersions().size()));
  // A screen without a part id gives -1, the same value partId_ starts with.
  setPartId(screen_->partId().value_or(-1));
}
