/*
 * Turns the fit mode and the player size into mpv properties. Mode changes start an update at
 * once, while size changes go through a debouncer of 50 ms. An update first resets the properties
 * that an earlier mode may have set, then sets those the current mode needs; contain needs nothing
 * beyond the reset. Picture-in-picture runs in contain, with the former mode remembered until
 * exit.
 */
#include "services/video_filter_manager.h"

#include "mpv/player.h"
#include "services/ambient_lighting_service.h"
#include "utils/app_logger.h"

#include <exception>

using namespace std::chrono_literals;

VideoFilterManager::VideoFilterManager(Player* player, Clock* clock, QObject* parent)
    : QObject(parent), player_(player), debouncer_(50ms, [this] { updateVideoFilter(); }, clock) {}

QCoro::Task<> VideoFilterManager::updateVideoFilter() {
  QPointer<VideoFilterManager> self(this);
  QPointer<Player> player = player_;
  // Mode and size are copied before the first co_await, so one run works with one consistent pair
  // even if they change while it is suspended.
  const int mode = boxFitMode_;
  const std::optional<QSizeF> size = playerSize_;
  try {
    if (!player) co_return;
    // Ambient lighting owns the aspect override while it is on.
    if (!ambientLighting_ || !ambientLighting_->isEnabled())
      co_await player->setProperty(QStringLiteral("video-aspect-override"), QStringLiteral("no"));
    // The player may be destroyed during any wait, hence the test after each step.
    if (!player) co_return;
    co_await player->setProperty(QStringLiteral("sub-ass-force-margins"), QStringLiteral("no"));
    if (!player) co_return;
    co_await player->setProperty(QStringLiteral("panscan"), QStringLiteral("0"));
    if (!player) co_return;
    if (mode == cover) {
      co_await player->setProperty(QStringLiteral("panscan"), QStringLiteral("1.0"));
      if (!player) co_return;
      // Subtitles stay inside the visible window while the picture is cropped.
      co_await player->setProperty(QStringLiteral("sub-ass-force-margins"), QStringLiteral("yes"));
    } else if (mode == stretch && size && size->height() > 0) {
      // A window of 1920 x 800 gives 2.4. The height test above prevents a division by zero.
      const double aspect = size->width() / size->height();
      co_await player->setProperty(QStringLiteral("video-aspect-override"), playerDecimalText(aspect));
      appLogger().d(QStringLiteral("Stretch mode: aspect-override=%1 (player: %2x%3)")
                        .arg(playerDecimalText(aspect))
                        .arg(size->width())
                        .arg(size->height()));
    }
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Failed to update video filter"), QString::fromUtf8(e.what()));
  }
}

void VideoFilterManager::setMode(int mode) {
  boxFitMode_ = mode;
  updateVideoFilter();
}

// Stretch also goes to contain, since just contain leads to cover.
void VideoFilterManager::toggleContainCover() { setMode(boxFitMode_ == contain ? cover : contain); }

void VideoFilterManager::cycleBoxFitMode() { setMode((boxFitMode_ + 1) % 3); }

void VideoFilterManager::resetToContain() {
  if (boxFitMode_ != contain) setMode(contain);
}

void VideoFilterManager::updatePlayerSize(QSizeF size) {
  // The comparison is with the last accepted size, so slow drift still gets through: from a width
  // of 100.0, 100.08 is ignored but 100.16 is taken.
  if (playerSize_ && qAbs(playerSize_->width() - size.width()) <= 0.1 &&
      qAbs(playerSize_->height() - size.height()) <= 0.1)
    return;
  playerSize_ = size;
  debouncedUpdateVideoFilter();
}

// Ambient lighting is disabled before the mode changes, because updateVideoFilter leaves the
// aspect override alone while it is enabled. A second call finds contain and keeps the mode
// remembered first.
void VideoFilterManager::enterPipMode() {
  if (ambientLighting_ && ambientLighting_->isEnabled()) {
    ambientLightingBeforePip = true;
    ambientLighting_->disable();
  }
  if (boxFitMode_ != contain) {
    modeBeforePip_ = boxFitMode_;
    setMode(contain);
  }
}

void VideoFilterManager::exitPipMode() {
  if (!modeBeforePip_) return;
  const int mode = *modeBeforePip_;
  // Cleared before the mode is restored, so a repeated exit changes nothing.
  modeBeforePip_.reset();
  setMode(mode);
}
