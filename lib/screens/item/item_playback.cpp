#include "screens/item/item_playback.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/route_names.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QPointer>

namespace {
QCoro::Task<> playQueue(QObject* context, std::optional<PlayQueueResponse> queue, std::optional<QString> serverId,
                        std::optional<QString> serverName) {
  if (!queue || !queue->metadata || queue->metadata->isEmpty()) {
    showErrorSnackBar(context, t().messages().noEpisodesFound());
    co_return;
  }
  co_await playMediaItem(context, queue->metadata->first().withServer(serverId, serverName), false);
}
}  // namespace

QCoro::Task<> playMediaItem(QObject*, PlexMetadata item, bool isOffline, std::function<void()> onRefresh) {
  appLogger().d(QStringLiteral("Playing: ") + item.title);
  QVariantMap arguments;
  arguments.insert(QStringLiteral("item"), metadataArgument(item));
  arguments.insert(QStringLiteral("isOffline"), isOffline);
  co_await AppNavigator::instance().pushNamed(Routes::kVideoPlayer, arguments);
  if (!isOffline && onRefresh) onRefresh();
}

QCoro::Task<> launchShuffledShow(QObject* context, std::shared_ptr<PlexClient> client, PlexMetadata item) {
  QPointer<QObject> guard(context);
  try {
    const QString showKey = item.isSeason() ? item.parentRatingKey.value_or(QString()) : item.ratingKey;
    if (showKey.isEmpty()) throw std::runtime_error("Season is missing parentRatingKey");
    auto queue = co_await client->createShowPlayQueue(showKey, true);
    if (!guard) co_return;
    co_await playQueue(context, std::move(queue), item.serverId, item.serverName);
  } catch (const std::exception& e) {
    if (guard) showErrorSnackBar(context, t().messages().errorLoading(failureText(e)));
  }
}

QCoro::Task<> launchFromCollectionOrPlaylist(QObject* context, std::shared_ptr<PlexClient> client,
                                             MediaNavigationItem item, bool shuffle) {
  QPointer<QObject> guard(context);
  try {
    std::optional<PlayQueueResponse> queue;
    std::optional<QString> serverId, serverName;
    if (const auto* playlist = std::get_if<PlexPlaylist>(&item)) {
      serverId = playlist->serverId;
      serverName = playlist->serverName;
      queue = co_await client->createPlayQueue(std::nullopt, playlist->ratingKey, std::nullopt, shuffle);
    } else {
      const PlexMetadata& collection = std::get<PlexMetadata>(item);
      serverId = collection.serverId;
      serverName = collection.serverName;
      const QString uri = co_await client->buildMetadataUri(collection.ratingKey);
      queue = co_await client->createPlayQueue(uri, std::nullopt, std::nullopt, shuffle);
    }
    if (!guard) co_return;
    co_await playQueue(context, std::move(queue), serverId, serverName);
  } catch (const std::exception& e) {
    if (guard) showErrorSnackBar(context, t().messages().errorLoading(failureText(e)));
  }
}
