/*
 * Builds the row of secondary player buttons as a list of maps that is computed afresh on each
 * read, so no stored copy can go stale. A change of the player's track list, of the sleep timer or
 * of an input ends in buttonsChanged, which tells QML to read the list again. Inputs get there
 * through inputsChanged, which the constructor forwards. keyTarget is independent of that state
 * and works only on the position and count it is given.
 */
#include "screens/player/sheets/track_chapter_controls.h"

#include "i18n/translations.h"
#include "mpv/player.h"
#include "screens/player/sheets/track_sheet_helpers.h"
#include "services/shader_service.h"
#include "services/sleep_timer_service.h"
#include "utils/platform_detector.h"

TrackChapterControlsController::TrackChapterControlsController(QObject* parent) : QObject(parent) {
  setSleepTimerService(&SleepTimerService::instance());
  connect(this, &TrackChapterControlsController::inputsChanged, this, &TrackChapterControlsController::buttonsChanged);
}

// The service must not be null, because settingsActive asks it without a check. Dropping the old
// connections first keeps a replaced timer from raising buttonsChanged.
void TrackChapterControlsController::setSleepTimerService(SleepTimerService* service) {
  if (sleepTimer_) sleepTimer_->disconnect(this);
  sleepTimer_ = service;
  // Only the settings button's marking changes with the timer.
  connect(sleepTimer_, &SleepTimerService::changed, this, &TrackChapterControlsController::buttonsChanged);
  emit buttonsChanged();
}

// Null is allowed and detaches the controller; buttons then works with empty track lists, so the
// audio and subtitle buttons go away.
void TrackChapterControlsController::setPlayer(Player* player) {
  if (player_ == player) return;
  if (player_) player_->disconnect(this);
  player_ = player;
  if (player_) connect(player_, &Player::tracksChanged, this, &TrackChapterControlsController::buttonsChanged);
  emit playerChanged();
  emit buttonsChanged();
}

QObject* TrackChapterControlsController::shaderServiceObject() const { return shaderService_.data(); }

// An object of another type becomes null in the cast and then counts as having no shader.
void TrackChapterControlsController::setShaderService(QObject* service) {
  shaderService_ = qobject_cast<ShaderService*>(service);
  emit inputsChanged();
}

bool TrackChapterControlsController::settingsActive() const {
  return (shaderService_ && shaderService_->currentPreset().type != ShaderPresetType::none) || sleepTimer_->isActive() ||
         audioSyncOffset_ != 0 || subtitleSyncOffset_ != 0;
}

QVariantList TrackChapterControlsController::buttons() const {
  const auto vc = t().videoControls();
  auto button = [](const char* kind, int icon, const QString& tooltip, const QString& label, bool active) {
    return QVariantMap{{"kind", QString::fromLatin1(kind)}, {"icon", icon}, {"tooltip", tooltip}, {"label", label},
                       {"active", active}};
  };
  // The order of the appends is the order on screen and gives each button its position. Settings
  // comes first and full screen last, whatever lies between.
  QVariantList out;
  out << button("settings", 0xE429, vc.settingsButton(), vc.settingsButton(), settingsActive());
  const Tracks tracks = player_ ? player_->state().tracks : Tracks();
  // Audio needs a real choice: "auto", "no" and one track leave one entry after the filter, so no
  // button. For subtitles one track is enough, since it can also be switched off.
  if (TrackFilterHelper::hasMultipleTracks(tracks.audio))
    out << button("audio", 0xE3A1, vc.audioTrackButton(), vc.audioTrackButton(), false);
  if (TrackFilterHelper::hasTracks(tracks.subtitle))
    out << button("subtitles", 0xE048, vc.subtitlesButton(), vc.subtitlesButton(), false);
  if (chapterCount_ > 0) out << button("chapters", 0xE04A, vc.chaptersButton(), vc.chaptersButton(), false);
  if (versionCount_ > 1) out << button("versions", 0xEB87, vc.versionsButton(), vc.versionsButton(), false);
  if (hasFitControl_) {
    const int icon = boxFitMode_ == 1 ? 0xE85B : boxFitMode_ == 2 ? 0xE8C4 : 0xEA10;  // aspect_ratio, overscan, fit
    const QString tooltip = boxFitMode_ == 1 ? vc.fillScreen() : boxFitMode_ == 2 ? vc.stretch() : vc.letterbox();
    out << button("fit", icon, tooltip, vc.aspectRatioButton(), false);
  }
  if (PlatformDetector::isMobile())
    out << button("rotation", isRotationLocked_ ? 0xF2D6 : 0xF2D5,
                  isRotationLocked_ ? vc.unlockRotation() : vc.lockRotation(), vc.rotationLockButton(), false);
  if (hasAlwaysOnTopControl_)
    out << button("alwaysOnTop", 0xE53B, vc.alwaysOnTopButton(), vc.alwaysOnTopButton(), isAlwaysOnTop_);
  out << button("fullscreen", isFullscreen_ ? 0xE5D1 : 0xE5D0,
                isFullscreen_ ? vc.exitFullscreenButton() : vc.fullscreenButton(),
                isFullscreen_ ? vc.exitFullscreenButton() : vc.fullscreenButton(), false);
  return out;
}

// With four buttons, arrow-right goes from 2 to 3 and gives -1 on 3; arrow-left on 0 gives -2 with
// a volume target and -1 without one.
int TrackChapterControlsController::keyTarget(int key, int position, int count, bool hasVolumeTarget) {
  if (key == Qt::Key_Left) {
    if (position > 0) return position - 1;
    return hasVolumeTarget ? -2 : -1;
  }
  if (key == Qt::Key_Right) return position < count - 1 ? position + 1 : -1;
  return -3;
}
