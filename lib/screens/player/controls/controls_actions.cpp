// The playback and window actions of the overlay: the seek family, chapters, next and
// previous, full screen, always on top, the rotation lock, the shader toggle and the switch
// to another media version.
#include "screens/player/controls/plex_video_controls_state.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/route_names.h"
#include "screens/player/video_player_screen.h"
#include "main/video_player_navigation.h"
#include "mpv/player.h"
#include "providers/shader_provider.h"
#include "screens/player/controls/controls_rules.h"
#include "services/settings_service.h"
#include "services/shader_service.h"
#include "utils/app_logger.h"
#include "services/error_message_mapper.h"
#include "utils/failure_text.h"
#include "utils/platform_detector.h"
#include "utils/snackbar_helper.h"

#include <QWindow>

namespace {
// Runs a player call without waiting; a failure is logged.
void detached(QPointer<Player> player, std::function<QCoro::Task<>(Player&)> call, const char* what) {
  // The values are passed as parameters because a coroutine keeps those in its own frame, while
  // captures would die with this temporary lambda at the first suspension. The body starts at once
  // and checks the player there, so a null or disposed player turns the call into a no-op.
  [](QPointer<Player> player, std::function<QCoro::Task<>(Player&)> call, const char* what) -> QCoro::Task<> {
    try {
      if (player && !player->isDisposed()) co_await call(*player);
    } catch (...) {
      appLogger().w(QString::fromLatin1(what), currentFailureText());
    }
  }(std::move(player), std::move(call), what);
}
}  // namespace

void PlexVideoControlsState::playOrPause() {
  // Every key, button and gamepad way to play or pause ends here: a guest who may not control
  // the session's playback changes nothing.
  if (!canControl_) return;
  detached(player_, [](Player& p) { return p.playOrPause(); }, "Play/pause failed");
}

void PlexVideoControlsState::touchPlayPause() {
  if (!player_ || player_->isDisposed()) return;
  QPointer<PlexVideoControlsState> self(this);
  // Read before the call, since the state may have changed by the time the player answers; it
  // decides both the call and what happens to the hide timer afterwards.
  const bool wasPlaying = player_->state().playing;
  [](QPointer<PlexVideoControlsState> self, QPointer<Player> player, bool wasPlaying) -> QCoro::Task<> {
    try {
      if (wasPlaying)
        co_await player->pause();
      else
        co_await player->play();
    } catch (...) {
      appLogger().w(QStringLiteral("Play/pause failed"), currentFailureText());
    }
    // The controls may be gone once the player has answered. A failed call also reaches this
    // point, so the timer follows the intended state: cancelled after a pause, started after a
    // play.
    if (!self) co_return;
    if (wasPlaying)
      self->cancelHideTimer();
    else
      self->startHideTimer();
  }(self, player_, wasPlaying);
}

void PlexVideoControlsState::throttledSeek(qint64 positionMs) { seekThrottle_->request(positionMs); }

void PlexVideoControlsState::finalizeSeek(qint64 positionMs) {
  // A throttled request still waiting could otherwise run after the final seek and pull playback
  // back to an older position.
  seekThrottle_->cancel();
  seekToPosition(positionMs);
}

void PlexVideoControlsState::seekToPosition(qint64 positionMs) {
  detached(player_, [positionMs](Player& p) { return p.seek(PlayerDuration(positionMs)); }, "Seek failed");
  // Goes out as soon as the seek has been started, even if it fails later, so listeners get the
  // requested position and not a confirmed one.
  emit seekCompleted(positionMs);
}

void PlexVideoControlsState::seekByTime(bool forward) {
  if (!player_ || player_->isDisposed()) return;
  // With seekTimeSmall_ at 10 this is +10 s or -10 s; the signal then carries the position that
  // seekWithClamping returns, not the plain sum.
  const PlayerDuration offset = std::chrono::seconds(forward ? seekTimeSmall_ : -seekTimeSmall_);
  emit seekCompleted(seekWithClamping(*player_, offset).count());
}

void PlexVideoControlsState::seekToChapter(bool forward) {
  if (chapters_.isEmpty()) {
    seekByTime(forward);
    return;
  }
  // Forward from the last chapter there is no target and nothing moves; backward there is always
  // one, 0 when no chapter qualifies.
  if (const auto target = controls::chapterSeekTarget(chapters_, positionMs(), forward)) seekToPosition(*target);
}

// Only emits the signal, and only while hasNext_ is set; it does not move playback itself. Seeks
// between chapters go through seekToChapter.
void PlexVideoControlsState::nextChapter() {
  if (hasNext_) emit nextRequested();
}

void PlexVideoControlsState::previousChapter() {
  if (hasPrevious_) emit previousRequested();
}

QString PlexVideoControlsState::previousChapterLabel() const {
  // The same rule as the backward chapter seek, so the label names the chapter that seek would
  // land on.
  if (const auto i = controls::previousChapterIndex(chapters_, positionMs())) return chapters_[*i].label();
  return t().videoControls().previousChapterButton();
}

QString PlexVideoControlsState::nextChapterLabel() const {
  if (const auto i = controls::nextChapterIndex(chapters_, positionMs())) return chapters_[*i].label();
  return t().videoControls().nextChapterButton();
}

void PlexVideoControlsState::toggleFullscreen() {
  if (isMobile_ || !window_) return;
  // The flag follows the window's own report, not this call.
  if (window_->visibility() == QWindow::FullScreen)
    window_->showNormal();
  else
    window_->showFullScreen();
}

void PlexVideoControlsState::toggleAlwaysOnTop() {
  if (isMobile_ || !window_) return;
  isAlwaysOnTop_ = !isAlwaysOnTop_;
  window_->setFlag(Qt::WindowStaysOnTopHint, isAlwaysOnTop_);
  emit windowStateChanged();
}

void PlexVideoControlsState::toggleRotationLock() {
  isRotationLocked_ = !isRotationLocked_;
  // Announced before saving starts, so neither the display nor the orientation call below waits
  // for storage.
  emit settingsChanged();
  // With its own copy the saving coroutine touches no member and may outlive this object.
  const bool locked = isRotationLocked_;
  [](bool locked) -> QCoro::Task<> {
    SettingsService* settings = co_await SettingsService::getInstance();
    co_await settings->setRotationLocked(locked);
  }(locked);
  // A desktop window has no orientation to lock.
  if (locked)
    OrientationHelper::setLandscapeOrientation();
  else
    OrientationHelper::restoreDefaultOrientations();
}

void PlexVideoControlsState::toggleShader() {
  if (!shaderService_) return;
  toggleShaderTask();
}

QCoro::Task<> PlexVideoControlsState::toggleShaderTask() {
  QPointer<PlexVideoControlsState> self(this);
  QPointer<ShaderService> service = shaderService_;
  QPointer<ShaderProvider> provider = shaderProvider_;
  // An active preset is switched off. From off, the provider's saved preset comes first, then the
  // first listed preset that is not none; if there is none either, value(1) gives the second entry
  // or, in a shorter list, a default-built preset.
  if (service->currentPreset().type == ShaderPresetType::none) {
    ShaderPreset preset = provider ? provider->savedPreset() : ShaderPreset::off();
    if (preset.type == ShaderPresetType::none) {
      const QList<ShaderPreset>& all = ShaderPreset::allPresets();
      const auto it = std::find_if(all.begin(), all.end(),
                                   [](const ShaderPreset& p) { return p.type != ShaderPresetType::none; });
      preset = it != all.end() ? *it : all.value(1);
    }
    co_await service->applyPreset(preset);
    // Set only after the preset was applied: an exception from applyPreset skips this line and
    // leaves the provider as it was.
    if (provider) provider->setCurrentPreset(preset);
  } else {
    // The provider keeps its presets, so the next toggle brings the saved one back.
    co_await service->applyPreset(ShaderPreset::off());
  }
  if (self) emit self->shaderChanged();
}

void PlexVideoControlsState::switchMediaVersion(int index) {
  if (index == selectedMediaIndex_) return;
  switchMediaVersionTask(index);
}

QCoro::Task<> PlexVideoControlsState::switchMediaVersionTask(int index) {
  QPointer<PlexVideoControlsState> self(this);
  // Read before the first suspension, as playback goes on while the preference is saved. The
  // signal and the new player's start offset both use this value.
  const qint64 position = positionMs();
  // Items with the same grandparent key share one saved version choice; an item without one is
  // stored under its own key.
  const QString key = metadata_.grandparentRatingKey.value_or(metadata_.ratingKey);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    co_await settings->setMediaVersionPreference(key, index);
    if (!self) co_return;
    emit mediaVersionSwitchRequested(index, position);
    QPointer<VideoPlayerScreenState> screen = screen_;
    if (!screen) co_return;
    // The old player goes first: one native player at a time.
    screen->setReplacingWithVideo(true);
    co_await screen->disposePlayerForNavigation();
    // Disposing the player suspended again, so both objects are checked once more before the route
    // is replaced.
    if (!self || !screen) co_return;
    VideoPlayerOptions options;
    options.usePushReplacement = true;
    AppNavigator::instance().pushReplacementNamed(
        Routes::kVideoPlayer, videoPlayerArguments(metadata_.withViewOffset(position), index, options));
  } catch (const std::exception& e) {
    if (self) showErrorSnackBar(self, t().messages().errorLoading(describeCurrentFailure()));
  }
}
