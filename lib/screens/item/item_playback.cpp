#include "screens/item/item_playback.h"

#include "providers/playback_state_provider.h"  // the launcher holds one by QPointer
#include "services/play_queue_launcher.h"
#include "services/plex_client.h"
#include "services/video_player_navigation.h"
#include "utils/app_logger.h"

QCoro::Task<> playMediaItem(QObject* context, PlexMetadata item, bool isOffline, std::function<void()> onRefresh) {
  appLogger().d(QStringLiteral("Playing: ") + item.title);
  co_await navigateToVideoPlayerWithRefresh(context, isOffline, std::move(item), std::move(onRefresh));
}

QCoro::Task<> launchShuffledShow(QObject* context, std::shared_ptr<PlexClient> client, PlexMetadata item) {
  // The launcher reports its own failures; it lives as long as its launch.
  PlayQueueLauncher launcher(context, client.get(), item.serverId, item.serverName);
  co_await launcher.launchShuffledShow(std::move(item));
}

QCoro::Task<> launchFromCollectionOrPlaylist(QObject* context, std::shared_ptr<PlexClient> client,
                                             MediaNavigationItem item, bool shuffle) {
  const std::optional<QString> serverId = std::visit([](const auto& i) { return i.serverId; }, item);
  const std::optional<QString> serverName = std::visit([](const auto& i) { return i.serverName; }, item);
  PlayQueueLauncher launcher(context, client.get(), serverId, serverName);
  co_await launcher.launchFromCollectionOrPlaylist(std::move(item), shuffle);
}
