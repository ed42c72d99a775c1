/*
 * Turns the player's position into progress reports on a timer and on request. Each tick decides
 * in onTick whether a report is due, and startReport launches it without waiting; sendProgress
 * awaits the same report coroutine directly and so bypasses the pause and back-off counters.
 * report picks the server or the offline queue, and its outcome feeds back: online failures set
 * the ticks that onTick skips, a success clears them. Without a player or a known duration nothing
 * is reported.
 */
#include "services/playback_progress_tracker.h"

#include "mpv/player.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/failure_text.h"
#include "utils/watch_state_notifier.h"

#include <algorithm>

PlaybackProgressTracker::PlaybackProgressTracker(PlexClient* client, PlexMetadata metadata, Player* player,
                                                 bool isOffline, OfflineWatchSyncService* offlineWatchService,
                                                 Clock* clock, QObject* parent)
    : QObject(parent),
      client_(client),
      metadata_(std::move(metadata)),
      player_(player),
      isOffline_(isOffline),
      offlineWatchService_(offlineWatchService),
      clock_(clock ? clock : &Clock::system()) {}

PlaybackProgressTracker::~PlaybackProgressTracker() = default;

void PlaybackProgressTracker::startTracking() {
  if (timer_) {
    appLogger().w(QStringLiteral("Progress tracking already started"));
    return;
  }
  if (player_ && player_->state().playing) startReport(QStringLiteral("playing"));
  timer_ = clock_->startPeriodic(kInterval, [this] { onTick(); });
  appLogger().d(QStringLiteral("Started progress tracking (interval: %1s, offline: %2)")
                    .arg(kInterval.count())
                    .arg(isOffline_ ? QStringLiteral("true") : QStringLiteral("false")));
}

void PlaybackProgressTracker::stopTracking() {
  // Only the timer ends here: the failure, skip and idle counters keep their values, so a later
  // startTracking continues a running back-off.
  timer_.reset();
  appLogger().d(QStringLiteral("Stopped progress tracking"));
}

void PlaybackProgressTracker::onTick() {
  if (!player_) return;
  if (player_->state().playing) {
    idleTicks_ = 0;
  } else if (++idleTicks_ >= kPausedTicksPerReport) {
    idleTicks_ = 0;
  } else {
    return;
  }
  // The skip count drops only on ticks that would have reported. While paused that is every sixth
  // tick, so 2 skips last 12 ticks, or 120 seconds, against 20 seconds while playing.
  if (ticksToSkip_ > 0) {
    --ticksToSkip_;
    return;
  }
  startReport(player_->state().playing ? QStringLiteral("playing") : QStringLiteral("paused"));
}

void PlaybackProgressTracker::startReport(const QString& state) {
  // Not awaited: a slow answer may overlap the next tick's report.
  report(state);
}

QCoro::Task<> PlaybackProgressTracker::sendProgress(QString state) { co_await report(std::move(state)); }

QCoro::Task<> PlaybackProgressTracker::report(QString state) {
  if (!player_) co_return;
  // Read before the await, so the request, the log and the notification use the same moment even
  // if playback moves on.
  const qint64 duration = player_->state().duration.count();
  const qint64 position = player_->state().position.count();
  if (duration == 0) co_return;  // not known yet: nothing to say

  // The tracker may be destroyed while the request is under way. After the await, members may be
  // touched only once this pointer proves it still exists.
  QPointer<PlaybackProgressTracker> self(this);
  try {
    if (isOffline_) {
      if (!metadata_.serverId) {
        appLogger().w(QStringLiteral("Cannot queue offline progress: serverId is null"));
      } else {
        if (!offlineWatchService_) throw std::runtime_error("no offline watch queue");
        offlineWatchService_->queueProgressUpdate(duration, metadata_.ratingKey, *metadata_.serverId, position);
        appLogger().d(QStringLiteral("Offline progress queued: %1s / %2s (%3%)")
                          .arg(position / 1000)
                          .arg(duration / 1000)
                          .arg(double(position) / double(duration) * 100.0, 0, 'f', 1));
      }
    } else {
      if (!client_) throw std::runtime_error("no server client");
      co_await client_->updateProgress(metadata_.ratingKey, position, state, duration);
      if (!self) co_return;
      appLogger().d(QStringLiteral("Progress update sent: %1 at %2s / %3s").arg(state).arg(position / 1000).arg(duration / 1000));
      if (consecutiveFailures_ > 0) {
        appLogger().d(QStringLiteral("Progress update succeeded after %1 consecutive failure(s), resetting backoff")
                          .arg(consecutiveFailures_));
        consecutiveFailures_ = 0;
        ticksToSkip_ = 0;
      }
    }
    if (state == QLatin1String("stopped") && position > 0)
      WatchStateNotifier::instance().notifyProgress(metadata_, position, duration);
  } catch (...) {
    if (!self) co_return;
    if (isOffline_) {
      appLogger().d(QStringLiteral("Failed to send progress update (non-critical)"), currentFailureText());
    } else {
      ++consecutiveFailures_;
      // Failures 1, 2 and 3 give 1, 2 and 4; the fourth gives 1 << 3 = 8, cut to 6. The inner
      // limit keeps the shift at 3 at most, so a long run of failures cannot overflow it.
      ticksToSkip_ = std::min(1 << std::min(consecutiveFailures_ - 1, 3), kMaxTicksToSkip);
      appLogger().d(QStringLiteral("Progress update failed (%1 consecutive), skipping next %2 tick(s)")
                        .arg(consecutiveFailures_)
                        .arg(ticksToSkip_),
                    currentFailureText());
    }
  }
}
