/*
 * Starts playback of one item, a shuffled show, or a collection or playlist. A single item goes
 * straight to the player's navigation, while the others build a PlayQueueLauncher and wait for its
 * result. Each coroutine holds its arguments by value until the launch is over.
 */
#include "widgets/media_menu/item_playback.h"

#include "main/video_player_navigation.h"
#include "utils/app_logger.h"
#include "widgets/media_menu/play_queue_launcher.h"

QCoro::Task<> playMediaItem(QObject* context, PlexMetadata item, bool isOffline, std::function<void()> onRefresh) {
  appLogger().d(QStringLiteral("Playing: ") + item.title);
  co_await navigateToVideoPlayerWithRefresh(context, isOffline, std::move(item), std::move(onRefresh));
}

// Both go through the one play-queue launcher: its spinner, its notices, and the queue recorded
// in the playback state so that the player goes on through the queue.
QCoro::Task<bool> launchShuffledShow(QObject* context, std::shared_ptr<PlexClient> client, PlexMetadata item) {
  // The launcher gets a raw pointer; the shared_ptr parameter keeps the client alive until this
  // coroutine ends.
  PlayQueueLauncher launcher(context, client.get(), item.serverId, item.serverName);
  auto launching = launcher.launchShuffledShow(std::move(item));
  const PlayQueueResult result = co_await launching;
  // Any result other than PlayQueueSuccess counts as not opened.
  co_return std::holds_alternative<PlayQueueSuccess>(result);
}

QCoro::Task<> launchFromCollectionOrPlaylist(QObject* context, std::shared_ptr<PlexClient> client,
                                             MediaNavigationItem item, bool shuffle) {
  // The visit reads the same field from whichever type the item holds, before the item is moved
  // into the launch below.
  const std::optional<QString> serverId =
      std::visit([](const auto& i) -> std::optional<QString> { return i.serverId; }, item);
  const std::optional<QString> serverName =
      std::visit([](const auto& i) -> std::optional<QString> { return i.serverName; }, item);
  PlayQueueLauncher launcher(context, client.get(), serverId, serverName);
  auto launching = launcher.launchFromCollectionOrPlaylist(std::move(item), shuffle);
  co_await launching;
}
