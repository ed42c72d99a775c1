/*
 * Turns the player's state into Mediora calls and logs the ones that fail, so a failed call does
 * not reach the awaiting caller. Playback reports take one of two ways: an ordinary one is parked
 * in pending_ until throttledUpdate_ calls sendPending, while a forced one empties that slot and
 * goes straight on. Both ways end in send, where the state is handed to Mediora. lastControls_
 * holds the last previous/next pair passed on, which lets setControlsEnabled skip a repeat.
 */
#include "services/media_controls_manager.h"

#include "mediora/mediora.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

using namespace std::chrono_literals;
using mediora::Mediora;

namespace {

// The address as it may be logged: without its token.
QString withoutTokenForLog(const QString& url) {
  QUrl parsed(url);
  QUrlQuery query(parsed);
  query.removeAllQueryItems(QStringLiteral("X-Plex-Token"));
  parsed.setQuery(query);
  return parsed.toString();
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString enabledLine(bool canGoPrevious, bool canGoNext) {
  return QStringLiteral("Media controls enabled - Previous: %1, Next: %2").arg(boolText(canGoPrevious), boolText(canGoNext));
}

}  // namespace

// The callback runs sendPending, which reads pending_ when it fires, so a delayed call sends the
// newest report and not the one that asked for it.
MediaControlsManager::MediaControlsManager(Clock* clock, QObject* parent)
    : QObject(parent), throttledUpdate_(1s, [this] { sendPending(); }, clock) {}

MediaControlsManager::~MediaControlsManager() = default;

QString MediaControlsManager::artistLine(const PlexMetadata& metadata) {
  const QString type = metadata.type.toLower();
  if (type == QLatin1String("episode")) {
    QStringList parts;
    if (metadata.grandparentTitle) parts << *metadata.grandparentTitle;
    // Both numbers are needed: parentIndex 2 and index 5 give "S2 E5", while a missing one falls
    // back to parentTitle. Absent parts leave no stray separator, since join sets it only between
    // entries.
    if (metadata.parentIndex && metadata.index)
      parts << QStringLiteral("S%1 E%2").arg(*metadata.parentIndex).arg(*metadata.index);
    else if (metadata.parentTitle)
      parts << *metadata.parentTitle;
    return parts.join(QStringLiteral(" \u2022 "));
  }
  if (type == QLatin1String("movie") && metadata.year) return QString::number(*metadata.year);
  return QString();
}

QCoro::Task<> MediaControlsManager::updateMetadata(PlexClient* client,
                                                   std::optional<std::chrono::milliseconds> duration,
                                                   PlexMetadata metadata) {
  mediora::MediaMetadata out;
  if (client && metadata.thumb) {
    try {
      out.artworkUrl = client->getThumbnailUrl(*metadata.thumb);
      appLogger().d(QStringLiteral("Artwork URL for media controls: ") + withoutTokenForLog(*out.artworkUrl));
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Failed to build artwork URL"), failureText(e));
      out.artworkUrl.reset();
    }
  }
  out.title = metadata.title;
  out.artist = artistLine(metadata);
  out.duration = duration;
  try {
    co_await Mediora::setMetadata(out);
    appLogger().d(QStringLiteral("Updated media controls metadata: ") + out.title);
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to update media controls metadata"), currentFailureText());
  }
}

QCoro::Task<> MediaControlsManager::updatePlaybackState(bool playing, std::chrono::milliseconds position,
                                                        double speed, bool force) {
  const PlaybackStateParams params{playing, position, speed};
  if (!force) {
    // Filled before the request, since a leading call may run sendPending at once and would find
    // nothing to send.
    pending_ = params;
    throttledUpdate_.request();
    co_return;
  }
  // A report still waiting is older than this one; left in place it would go out later and set the
  // overlay back.
  throttledUpdate_.cancel();
  pending_.reset();
  co_await send(params);
}

void MediaControlsManager::sendPending() {
  if (!pending_) return;
  const PlaybackStateParams params = *pending_;
  pending_.reset();
  // The task is dropped, not awaited: a QCoro task starts at the call and runs on by itself, and
  // send catches its own failures.
  send(params);
}

QCoro::Task<> MediaControlsManager::send(PlaybackStateParams params) {
  try {
    const auto playback = params.playing ? mediora::PlaybackState::playing : mediora::PlaybackState::paused;
    co_await Mediora::setPlaybackState(mediora::MediaPlaybackState{playback, params.position, params.speed});
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to update media controls playback state"), currentFailureText());
  }
}

QCoro::Task<> MediaControlsManager::setControlsEnabled(bool canGoNext, bool canGoPrevious) {
  // An empty lastControls_ equals no pair, so the first call goes through, even with false and
  // false.
  if (lastControls_ == std::make_pair(canGoNext, canGoPrevious)) co_return;
  // Remembered before sending: a failed update is not retried with the same pair.
  lastControls_ = std::make_pair(canGoNext, canGoPrevious);
  try {
    QList<mediora::MediaControl> controls;
    if (canGoPrevious) controls << mediora::MediaControl::previous;
    if (canGoNext) controls << mediora::MediaControl::next;
    if (!controls.isEmpty()) {
      co_await Mediora::enableControls(controls);
      appLogger().d(enabledLine(canGoPrevious, canGoNext));
    } else {
      controls << mediora::MediaControl::previous << mediora::MediaControl::next;
      co_await Mediora::disableControls(controls);
      appLogger().d(QStringLiteral("Media controls disabled"));
    }
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to set media controls enabled state"), currentFailureText());
  }
}

QCoro::Task<> MediaControlsManager::clear() {
  QPointer<MediaControlsManager> self(this);
  try {
    co_await Mediora::clear();
    if (!self) co_return;
    // A state held back by the throttler would otherwise reach the overlay after it was cleared.
    throttledUpdate_.cancel();
    pending_.reset();
    appLogger().d(QStringLiteral("Media controls cleared"));
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to clear media controls"), currentFailureText());
  }
}

void MediaControlsManager::dispose() {
  throttledUpdate_.cancel();
  pending_.reset();
}
