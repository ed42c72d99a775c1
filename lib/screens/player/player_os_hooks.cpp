/*
 * Carries the player's state out to the system's media controls and the Discord presence, and
 * applies control events coming back to the player or to the screen's callbacks. start() comes
 * first: it keeps the item and client, subscribes to control events and, after two awaited manager
 * calls, to the player's position and rate. From then on position changes feed both sides, while
 * play and pause changes arrive through onPlayingChanged(). A return to the foreground refills the
 * controls from the item kept by start(). dispose() cuts the connections and moves the manager
 * out, which is why later uses test manager_ first.
 */
#include "screens/player/player_os_hooks.h"

#include "mediora/mediora.h"
#include "mpv/player.h"
#include "services/discord_rpc_service.h"
#include "services/media_controls_manager.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/formatters.h"
#include "utils/platform_detector.h"

using mediora::MediaControlEvent;

// Without a presence service passed in, the shared instance is used. It is not owned here, whereas
// the manager belongs to these hooks until dispose() hands it on.
PlayerOsHooks::PlayerOsHooks(Player* player, Callbacks callbacks, DiscordRPCService* discord, Clock* clock,
                             QObject* parent)
    : QObject(parent),
      player_(player),
      callbacks_(std::move(callbacks)),
      discord_(discord ? discord : &DiscordRPCService::instance()),
      manager_(std::make_unique<MediaControlsManager>(clock)) {}

PlayerOsHooks::~PlayerOsHooks() { QObject::disconnect(events_); }

QCoro::Task<> PlayerOsHooks::start(PlexClient* client, PlexMetadata item, bool playQueueMode) {
  // Taken before the first suspension: the hooks can be destroyed while a manager call is awaited,
  // and members may be touched afterwards only if self is still set.
  QPointer<PlayerOsHooks> self(this);
  // A repeated call ends here, since started_ is never set back; another item needs new hooks.
  if (!player_ || started_) co_return;
  started_ = true;
  client_ = client;
  item_ = std::move(item);
  online_ = client != nullptr;
  // Subscribed before the awaits, so a button pressed while the metadata is still being sent is
  // not lost. The handle is kept for dispose().
  events_ = connect(mediora::Mediora::controlEvents(), &mediora::MediaControlEvents::event, this,
                    &PlayerOsHooks::handleControlEvent);
  const std::optional<std::chrono::milliseconds> duration =
      item_.duration ? std::optional(std::chrono::milliseconds(*item_.duration)) : std::nullopt;
  co_await manager_->updateMetadata(client, duration, item_);
  // During the await the hooks or the player may have gone, or dispose() may have taken the
  // manager. Going on regardless would connect to the player after disposal.
  if (!self || !player_ || !manager_) co_return;
  const bool offer = item_.mediaType() == PlexMediaType::episode || playQueueMode;
  co_await manager_->setControlsEnabled(offer, offer);
  if (!self || !player_ || !manager_) co_return;
  // Playing flag and rate are read from the player's state as each position arrives; unlike
  // updateMediaControlsPlaybackState(), this path does not force the update.
  connect(player_, &Player::positionChanged, this, [this](PlayerDuration position) {
    if (!player_ || !manager_) return;
    manager_->updatePlaybackState(player_->state().playing, position, player_->state().rate);
    discord_->updatePosition(position);
  });
  connect(player_, &Player::rateChanged, this, [this](double rate) { discord_->updatePlaybackSpeed(rate); });
  if (online_) discord_->startPlayback(item_, client);
}

// Used where the play state may have changed without the position moving, so the controls need not
// wait for the next position change.
void PlayerOsHooks::updateMediaControlsPlaybackState() {
  if (!player_ || !manager_) return;
  const PlayerState& state = player_->state();
  manager_->updatePlaybackState(state.playing, state.position, state.rate, true);
}

void PlayerOsHooks::onPlayingChanged(bool playing) {
  updateMediaControlsPlaybackState();
  if (playing)
    discord_->resumePlayback();
  else
    discord_->pausePlayback();
}

void PlayerOsHooks::handleControlEvent(const MediaControlEvent& event) {
  appLogger().d(QStringLiteral("Media control: ") + event.toString());
  switch (event.type) {
    case MediaControlEvent::Type::seek:
      appLogger().d(QStringLiteral("Media control: Seek event received to ") +
                    formatDurationTimestamp(event.position));
      if (player_) player_->seek(event.position);
      break;
    case MediaControlEvent::Type::previous:
      appLogger().d(QStringLiteral("Media control: Previous track event received"));
      // Calling an empty std::function throws, so both callbacks are tested, and the action runs
      // only if the screen reports a previous item.
      if (callbacks_.hasPrevious && callbacks_.hasPrevious() && callbacks_.playPrevious) callbacks_.playPrevious();
      break;
    case MediaControlEvent::Type::next:
      appLogger().d(QStringLiteral("Media control: Next track event received"));
      if (callbacks_.hasNext && callbacks_.hasNext() && callbacks_.playNext) callbacks_.playNext();
      break;
    case MediaControlEvent::Type::pause:
      appLogger().d(QStringLiteral("Media control: Pause event received"));
      if (!player_) break;
      player_->pause();
      appLogger().d(QStringLiteral("Video paused via media controls"));
      updateMediaControlsPlaybackState();
      break;
    case MediaControlEvent::Type::play:
      appLogger().d(QStringLiteral("Media control: Play event received"));
      if (!player_) break;
      player_->play();
      // The user has resumed by hand, so the pending automatic resume is cancelled; otherwise a
      // later activation would call play() even if playback had been paused again since.
      wasPlayingBeforeInactive_ = false;
      appLogger().d(QStringLiteral("Cleared _wasPlayingBeforeInactive due to manual play via media controls"));
      updateMediaControlsPlaybackState();
      break;
    default:
      break;  // stop, toggle, skips and speed are not acted on
  }
}

void PlayerOsHooks::onApplicationStateChanged(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationSuspended:
      // Cleared through the package itself, not the manager (its pending send stays).
      [](QPointer<PlayerOsHooks>) -> QCoro::Task<> {
        // The lambda captures nothing, because its closure is gone while the task may still be
        // suspended. Nobody awaits the task, so a failure ends here.
        try {
          co_await mediora::Mediora::clear();
        } catch (...) {
        }
      }(this);
      appLogger().d(QStringLiteral("Media controls cleared and wakelock disabled due to app being paused/backgrounded"));
      break;
    case Qt::ApplicationHidden:
      if (PlatformDetector::isMobile() && player_ && started_) {
        // Remembers whether playback was running, so that an item the user had already paused
        // stays paused on return.
        wasPlayingBeforeInactive_ = player_->state().playing;
        if (wasPlayingBeforeInactive_) {
          player_->pause();
          appLogger().d(QStringLiteral("Video paused due to app being hidden (mobile)"));
        }
      }
      break;
    case Qt::ApplicationActive:
      if (!started_) break;
      if (online_ && manager_) {
        const std::optional<std::chrono::milliseconds> duration =
            item_.duration ? std::optional(std::chrono::milliseconds(*item_.duration)) : std::nullopt;
        // Not awaited: the resume and the forced state update below go ahead while the metadata is
        // being sent.
        manager_->updateMetadata(client_, duration, item_);
      }
      if (wasPlayingBeforeInactive_ && player_) {
        player_->play();
        wasPlayingBeforeInactive_ = false;
        appLogger().d(QStringLiteral("Video resumed after returning from inactive state"));
      }
      updateMediaControlsPlaybackState();
      appLogger().d(QStringLiteral("Media controls restored and wakelock re-enabled on app resume"));
      break;
    default:
      break;
  }
}

namespace {
// Owns the manager until its clear has been answered, so the overlay is cleared even when the
// screen is gone by then.
QCoro::Task<> clearAndRelease(std::unique_ptr<MediaControlsManager> manager) {
  co_await manager->clear();
  manager->dispose();
}
}  // namespace

QCoro::Task<> PlayerOsHooks::dispose() {
  QObject::disconnect(events_);
  if (player_) player_->disconnect(this);
  // The first call has moved the manager out, so a second one stops here and does not end the
  // presence again.
  if (!manager_) co_return;
  if (online_) discord_->stopPlayback();
  // The move empties manager_ before anything suspends, so a start() that resumes in the meantime
  // finds it null and returns.
  co_await clearAndRelease(std::move(manager_));
}
