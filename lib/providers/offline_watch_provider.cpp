/*
 * Queues watched and unwatched marks in the sync service and works out the watch state of
 * downloaded items. A mark is queued, then announced on the notifier, then reported through
 * changed. When reading, a pending local state beats the held download record:
 * resolveEpisodeWatchStatuses_ gives an answer for each episode, while localWatchStates reports
 * just the items with a local state. getNextUnwatchedEpisode sorts a show's downloads and takes
 * the first one resolved as unwatched.
 */
#include "providers/offline_watch_provider.h"

#include "providers/download_provider.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_api_cache.h"
#include "utils/global_key.h"
#include "utils/watch_state_notifier.h"

#include <QSet>
#include <algorithm>
#include <stdexcept>

OfflineWatchProvider::OfflineWatchProvider(DownloadProvider& downloads, OfflineWatchSyncService& syncService,
                                           QObject* parent)
    : QObject(parent), downloads_(downloads), sync_(syncService) {
  if (!PlexApiCache::isInitialized())
    throw std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.");
  connect(&syncService, &OfflineWatchSyncService::changed, this, &OfflineWatchProvider::changed);
}

QCoro::Task<> OfflineWatchProvider::markAsWatched(QString ratingKey, QString serverId) {
  co_await mark(std::move(ratingKey), std::move(serverId), true);
}

QCoro::Task<> OfflineWatchProvider::markAsUnwatched(QString ratingKey, QString serverId) {
  co_await mark(std::move(ratingKey), std::move(serverId), false);
}

QCoro::Task<> OfflineWatchProvider::mark(QString ratingKey, QString serverId, bool watched) {
  // Queued before the announcement, so a listener that asks for local states in response can
  // already find the mark.
  if (watched) sync_.queueMarkWatched(ratingKey, serverId);
  else sync_.queueMarkUnwatched(ratingKey, serverId);
  // With the held record the event names the season and show too, so their pages follow.
  if (const std::optional<PlexMetadata> held = downloads_.getMetadata(buildGlobalKey(serverId, ratingKey))) {
    WatchStateNotifier::instance().notifyWatched(*held, watched);
  } else {
    WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(
        watched ? WatchStateChangeType::watched : WatchStateChangeType::unwatched, ratingKey, serverId, {}));
  }
  emit changed();
  co_return;
}

QList<bool> OfflineWatchProvider::resolveEpisodeWatchStatuses_(const QList<PlexMetadata>& episodes) {
  QList<bool> watched;
  if (episodes.isEmpty()) return watched;
  QSet<QString> keys;
  for (const PlexMetadata& e : episodes) keys.insert(e.globalKey());
  // One lookup covers all episodes. An episode listed twice shares one key in the set but still
  // gets its own entry in the result, which matches the input by position.
  const QHash<QString, std::optional<bool>> local = sync_.getLocalWatchStatusesBatched(keys);
  for (const PlexMetadata& e : episodes) {
    const QString key = e.globalKey();
    // This tests whether a state exists, not whether it is true, so a pending unwatched mark also
    // overrides the record. A key that is absent and a key without a state both give an empty
    // optional and fall through to the record.
    if (const std::optional<bool> pending = local.value(key)) {
      watched << *pending;
      continue;
    }
    const std::optional<PlexMetadata> held = downloads_.getMetadata(key);
    // When both leaf counts are set they decide: 8 viewed of 10 is unwatched, 10 of 10 is watched.
    // Otherwise a view count above 0 means watched, and an absent one means unwatched.
    if (!held) watched << false;
    else if (held->leafCount && held->viewedLeafCount) watched << (*held->viewedLeafCount >= *held->leafCount);
    else watched << (held->viewCount && *held->viewCount > 0);
  }
  return watched;
}

QHash<QString, bool> OfflineWatchProvider::localWatchStates(const QList<PlexMetadata>& items) const {
  QHash<QString, bool> states;
  if (items.isEmpty()) return states;
  QSet<QString> keys;
  for (const PlexMetadata& item : items) keys.insert(item.globalKey());
  const QHash<QString, std::optional<bool>> local = sync_.getLocalWatchStatusesBatched(keys);
  for (auto it = local.cbegin(); it != local.cend(); ++it)
    if (it.value()) states.insert(it.key(), *it.value());
  return states;
}

PlexMetadata OfflineWatchProvider::withLocalWatchState(PlexMetadata item, bool watched) {
  // An item with 10 leaves gets 10 viewed leaves when watched and 0 when not; without a leaf count
  // the viewed count is left alone.
  if (item.leafCount) item.viewedLeafCount = watched ? *item.leafCount : 0;
  // A watched item keeps a count of 3, while 0 or an absent count becomes 1.
  item.viewCount = watched ? std::max<qint64>(1, item.viewCount.value_or(0)) : 0;
  return item;
}

QCoro::Task<std::optional<PlexMetadata>> OfflineWatchProvider::getNextUnwatchedEpisode(QString showRatingKey) {
  QList<PlexMetadata> episodes = downloads_.getDownloadedEpisodesForShow(showRatingKey);
  // Pairs compare the season first, so season 1 episode 12 comes before season 2 episode 1. The
  // stable sort keeps episodes with equal numbers in the order the downloads gave them.
  std::stable_sort(episodes.begin(), episodes.end(), [](const PlexMetadata& a, const PlexMetadata& b) {
    return std::pair(a.parentIndex.value_or(0), a.index.value_or(0)) <
           std::pair(b.parentIndex.value_or(0), b.index.value_or(0));
  });
  if (episodes.isEmpty()) co_return std::nullopt;
  // Must follow the sort, because watched[i] belongs to episodes[i] by position alone.
  const QList<bool> watched = resolveEpisodeWatchStatuses_(episodes);
  for (qsizetype i = 0; i < episodes.size(); ++i)
    if (!watched[i]) co_return episodes[i];
  co_return episodes.first();
}
