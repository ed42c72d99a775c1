/*
 * Starts video playback for a single item, a show or season in shuffled order, or a collection or
 * playlist. The last two ask the client for a play queue and hand it to playQueue(), which opens
 * the player on the queue's first entry. Standard exceptions on that path become an error notice
 * on the context object, provided it still exists.
 */
#include "screens/item/item_playback.h"

#include "i18n/translations.h"
#include "services/plex_client.h"
#include "services/video_player_navigation.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QPointer>

// The play queues are asked for here rather than through the shared launcher for now: its
// spinner step awaits a capturing lambda coroutine, which corrupted the heap in these tests.
namespace {
QCoro::Task<> playQueue(QObject* context, std::optional<PlayQueueResponse> queue, std::optional<QString> serverId,
                        std::optional<QString> serverName) {
  // No queue, a queue without metadata and an empty queue are treated alike. The check also makes
  // the first() below valid, which needs a non-empty list.
  if (!queue || !queue->metadata || queue->metadata->isEmpty()) {
    showErrorSnackBar(context, t().messages().noEpisodesFound());
    co_return;
  }
  co_await navigateToVideoPlayer(context, queue->metadata->first().withServer(serverId, serverName));
}
}  // namespace

QCoro::Task<> playMediaItem(QObject* context, PlexMetadata item, bool isOffline, std::function<void()> onRefresh) {
  appLogger().d(QStringLiteral("Playing: ") + item.title);
  co_await navigateToVideoPlayerWithRefresh(context, isOffline, std::move(item), std::move(onRefresh));
}

QCoro::Task<> launchShuffledShow(QObject* context, std::shared_ptr<PlexClient> client, PlexMetadata item) {
  // The context can be destroyed while the queue is being fetched; the guard then reads as null
  // and nothing more is shown or opened.
  QPointer<QObject> guard(context);
  QString failure;
  try {
    // A season is shuffled through its whole show, so its parent's key is used. A season without
    // one gives an empty key, and the exception thrown for it is caught below and shown as a
    // notice.
    const QString showKey = item.isSeason() ? item.parentRatingKey.value_or(QString()) : item.ratingKey;
    if (showKey.isEmpty()) throw std::runtime_error("Season is missing parentRatingKey");
    auto queue = co_await client->createShowPlayQueue(showKey, true);
    if (!guard) co_return;
    co_await playQueue(context, std::move(queue), item.serverId, item.serverName);
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!failure.isEmpty() && guard) showErrorSnackBar(context, t().messages().errorLoading(failure));
}

QCoro::Task<> launchFromCollectionOrPlaylist(QObject* context, std::shared_ptr<PlexClient> client,
                                             MediaNavigationItem item, bool shuffle) {
  QPointer<QObject> guard(context);
  QString failure;
  try {
    std::optional<PlayQueueResponse> queue;
    const std::optional<QString> serverId = std::visit([](const auto& i) { return i.serverId; }, item);
    const std::optional<QString> serverName = std::visit([](const auto& i) { return i.serverName; }, item);
    if (const auto* playlist = std::get_if<PlexPlaylist>(&item)) {
      // A playlist is named by its rating key; anything else needs a URI, which the client has to
      // build first.
      queue = co_await client->createPlayQueue(std::nullopt, playlist->ratingKey, std::nullopt, shuffle);
    } else {
      const QString uri = co_await client->buildMetadataUri(std::get<PlexMetadata>(item).ratingKey);
      queue = co_await client->createPlayQueue(uri, std::nullopt, std::nullopt, shuffle);
    }
    if (!guard) co_return;
    co_await playQueue(context, std::move(queue), serverId, serverName);
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!failure.isEmpty() && guard) showErrorSnackBar(context, t().messages().errorLoading(failure));
}
