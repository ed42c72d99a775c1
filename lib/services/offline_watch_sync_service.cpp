#include "services/offline_watch_sync_service.h"

#include "services/server_unreachable.h"

#include "database/app_database.h"
#include "providers/offline_mode_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/failure_text.h"
#include "utils/ordered_map.h"

#include <QPointer>
#include <utility>
#include <nlohmann/json.hpp>

namespace {

const QString kProgress = QStringLiteral("progress");
const QString kWatched = QStringLiteral("watched");
const QString kUnwatched = QStringLiteral("unwatched");

// The fields of a cached item that the pull refreshes; the rest of the entry (chapters,
// markers, media) stays as the download stored it.
const char* const kWatchFields[] = {"viewCount", "viewOffset", "lastViewedAt", "viewedLeafCount"};

// A failure that says the server could not be reached (no answer at all): the server is
// unavailable, which is not a failed attempt of the action.
bool isUnavailable(const std::exception& failure) {
  const auto* http = dynamic_cast<const PlexHttpException*>(&failure);
  return http && !http->statusCode() && isServerUnreachable(*http);
}

QString itemPath(const QString& ratingKey) { return QStringLiteral("/library/metadata/") + ratingKey; }

nlohmann::json entryOf(const PlexMetadata& item) { return nlohmann::json::parse(item.toJson().dump()); }

}  // namespace

OfflineWatchSyncService::OfflineWatchSyncService(AppDatabase& database, MultiServerManager& serverManager,
                                                 QObject* parent)
    : QObject(parent), database_(database), serverManager_(serverManager), lastStatus_(serverManager.serverStatus()) {
  connect(&serverManager_, &MultiServerManager::statusChanged, this, &OfflineWatchSyncService::onServerStatus);
}

void OfflineWatchSyncService::onServerStatus(const OrderedMap<bool>& status) {
  bool cameBack = false;
  for (const auto& [id, online] : status)
    if (online && lastStatus_.contains(id) && !lastStatus_.value(id)) cameBack = true;
  lastStatus_ = status;
  if (!cameBack || offlineNow()) return;
  appLogger().i(QStringLiteral("A server is reachable again - syncing its watch actions"));
  startSync();
}

qint64 OfflineWatchSyncService::nowMs() const { return (clock_ ? *clock_ : Clock::system()).nowMs(); }

bool OfflineWatchSyncService::offlineNow() const { return offlineMode_ && offlineMode_->isOffline(); }

void OfflineWatchSyncService::startConnectivityMonitoring(OfflineModeProvider* holder) {
  if (offlineModeListener_) disconnect(offlineModeListener_);
  offlineMode_ = holder;
  if (holder)
    offlineModeListener_ =
        connect(holder, &OfflineModeProvider::changed, this, &OfflineWatchSyncService::onConnectivityChanged);
}

void OfflineWatchSyncService::onConnectivityChanged() {
  if (!offlineMode_ || offlineMode_->isOffline()) return;
  appLogger().i(QStringLiteral("Connectivity restored - starting bidirectional watch sync"));
  startSync();
}

void OfflineWatchSyncService::onAppResumed() {
  if (offlineNow()) return;
  appLogger().d(QStringLiteral("App resumed - checking sync"));
  startSync();
}

void OfflineWatchSyncService::onServersConnected() {
  if (serversConnectedSeen_) return;
  serversConnectedSeen_ = true;
  if (offlineNow()) return;
  appLogger().i(QStringLiteral("Servers connected - performing startup sync"));
  startSync();
}

void OfflineWatchSyncService::startSync(bool force) {
  // Nobody waits for the sync: its failures end here, in the log.
  [](QPointer<OfflineWatchSyncService> self, bool force) -> QCoro::Task<> {
    try {
      if (self) co_await self->performBidirectionalSync_(force);
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Watch sync failed"), failureText(e));
    }
    // One asked for meanwhile (a server back while this one ran) runs now.
    if (self && !self->syncing_ && std::exchange(self->syncAgain_, false)) self->startSync();
  }(this, force);
}

// ---------------------------------------------------------------------------------------
// Queue

void OfflineWatchSyncService::queueProgressUpdate(qint64 duration, const QString& ratingKey, const QString& serverId,
                                                  qint64 viewOffset) {
  const double fraction = duration != 0 ? double(viewOffset) / double(duration) : 0.0;
  database_.upsertProgressAction(serverId, ratingKey, viewOffset, duration,
                                 duration != 0 && fraction >= kWatchedThreshold);
  appLogger().d(QStringLiteral("Queued offline progress: %1:%2 at %3s / %4s (%5%)")
                    .arg(serverId, ratingKey)
                    .arg(qRound64(viewOffset / 1000.0))
                    .arg(qRound64(duration / 1000.0))
                    .arg(fraction * 100.0, 0, 'f', 1));
  emit changed();
}

void OfflineWatchSyncService::queueMark(const QString& actionType, const QString& ratingKey,
                                        const QString& serverId) {
  database_.insertWatchAction(actionType, ratingKey, serverId);
  appLogger().d(QStringLiteral("Queued offline mark %1: %2:%3").arg(actionType, serverId, ratingKey));
  emit changed();
}

void OfflineWatchSyncService::queueMarkWatched(const QString& ratingKey, const QString& serverId) {
  queueMark(kWatched, ratingKey, serverId);
}

void OfflineWatchSyncService::queueMarkUnwatched(const QString& ratingKey, const QString& serverId) {
  queueMark(kUnwatched, ratingKey, serverId);
}

std::optional<qint64> OfflineWatchSyncService::getLocalViewOffset(const QString& globalKey) {
  const std::optional<OfflineWatchProgressItem> latest = database_.getLatestWatchAction(globalKey);
  if (!latest || latest->actionType != kProgress) return std::nullopt;
  return latest->viewOffset;
}

QHash<QString, std::optional<bool>> OfflineWatchSyncService::getLocalWatchStatusesBatched(
    const QSet<QString>& globalKeys) {
  QHash<QString, std::optional<bool>> statuses;
  if (globalKeys.isEmpty()) return statuses;
  const QHash<QString, OfflineWatchProgressItem> latest = database_.getLatestWatchActionsForKeys(globalKeys);
  for (const QString& key : globalKeys) {
    const auto it = latest.constFind(key);
    std::optional<bool> status;
    if (it != latest.constEnd()) {
      if (it->actionType == kWatched) status = true;
      else if (it->actionType == kUnwatched) status = false;
      else if (it->actionType == kProgress) status = it->shouldMarkWatched;
    }
    statuses.insert(key, status);
  }
  return statuses;
}

// ---------------------------------------------------------------------------------------
// Two-way sync

QCoro::Task<> OfflineWatchSyncService::performBidirectionalSync_(bool force) {
  if (syncing_) {
    appLogger().d(QStringLiteral("Bidirectional sync already in progress, another follows it"));
    syncAgain_ = true;
    co_return;
  }
  emit syncStarted();
  if (serverManager_.onlineClients().isEmpty()) {
    appLogger().d(QStringLiteral("Skipping watch sync - no connected servers available yet"));
    co_return;
  }
  QPointer<OfflineWatchSyncService> self(this);
  syncing_ = true;
  try {
    co_await syncPendingItems();
  } catch (...) {
    if (self) syncing_ = false;
    throw;
  }
  if (!self) co_return;
  if (!force && lastPullMs_) {
    const qint64 elapsed = nowMs() - *lastPullMs_;
    if (elapsed < std::chrono::milliseconds(kPullInterval).count()) {
      appLogger().d(QStringLiteral("Skipping server pull - last sync was %1 minutes ago (minimum %2 minutes)")
                        .arg(elapsed / 60000)
                        .arg(kPullInterval.count()));
      syncing_ = false;
      co_return;
    }
  }
  try {
    co_await syncWatchStatesFromServer();
  } catch (...) {
    if (self) syncing_ = false;
    throw;
  }
  if (!self) co_return;
  lastPullMs_ = nowMs();
  syncing_ = false;
}

QCoro::Task<> OfflineWatchSyncService::sendAction(std::shared_ptr<PlexClient> client, OfflineWatchProgressItem action) {
  // No item goes with the calls: nothing is announced to the open views from here.
  if (action.actionType == kWatched) {
    co_await client->markAsWatched(action.ratingKey);
  } else if (action.actionType == kUnwatched) {
    co_await client->markAsUnwatched(action.ratingKey);
  } else if (action.actionType == kProgress) {
    if (action.viewOffset && action.duration) {
      co_await client->updateProgress(action.ratingKey, *action.viewOffset, QStringLiteral("stopped"),
                                      *action.duration);
      if (action.shouldMarkWatched) co_await client->markAsWatched(action.ratingKey);
    }
  }
}

QCoro::Task<> OfflineWatchSyncService::syncPendingItems() {
  if (pushing_) {
    appLogger().d(QStringLiteral("Sync already in progress, skipping"));
    co_return;
  }
  QPointer<OfflineWatchSyncService> self(this);
  pushing_ = true;
  emit changed();
  try {
    const QList<OfflineWatchProgressItem> rows = database_.getPendingWatchActions();
    if (rows.isEmpty()) {
      appLogger().d(QStringLiteral("No pending watch actions to sync"));
    } else {
      appLogger().i(QStringLiteral("Syncing %1 pending watch actions").arg(rows.size()));
      OrderedMap<QList<OfflineWatchProgressItem>> groups;
      for (const OfflineWatchProgressItem& row : rows) {
        if (row.syncAttempts >= kMaxSyncAttempts) {
          appLogger().w(QStringLiteral("Deleting action %1 - exceeded retry limit (%2 attempts). Last error: %3")
                            .arg(row.id)
                            .arg(row.syncAttempts)
                            .arg(row.lastError.value_or(QString())));
          database_.deleteWatchAction(row.id);
          continue;
        }
        if (!serverManager_.getServer(row.serverId)) {
          appLogger().w(QStringLiteral("Deleting action %1 - server %2 no longer exists").arg(row.id).arg(row.serverId));
          database_.deleteWatchAction(row.id);
          continue;
        }
        QList<OfflineWatchProgressItem> group = groups.value(row.serverId);
        group << row;
        groups.insert(row.serverId, group);
      }
      for (const auto& [serverId, group] : groups) {
        std::shared_ptr<PlexClient> client = serverManager_.getClient(serverId);
        if (!client) {
          appLogger().d(QStringLiteral("No client for server %1, skipping").arg(serverId));
          continue;
        }
        if (!serverManager_.isServerOnline(serverId)) {
          // Waiting for a server is not a failed attempt: the actions stay as they are.
          appLogger().d(QStringLiteral("Server %1 is offline, skipping").arg(serverId));
          continue;
        }
        for (const OfflineWatchProgressItem& row : group) {
          try {
            co_await sendAction(client, row);
            if (!self) co_return;
            database_.deleteWatchAction(row.id);
            appLogger().d(QStringLiteral("Successfully synced action %1: %2 for %3")
                              .arg(row.id)
                              .arg(row.actionType, row.ratingKey));
          } catch (const DatabaseError&) {
            throw;
          } catch (const std::exception& e) {
            if (!self) co_return;
            const QString error = failureText(e);
            appLogger().w(QStringLiteral("Failed to sync action %1: %2").arg(row.id).arg(error));
            // Only an answer of the server counts as an attempt; no answer at all is the server
            // being unavailable, and the action waits for it unchanged.
            if (!isUnavailable(e)) database_.updateSyncAttempt(row.id, error);
          }
        }
      }
    }
  } catch (...) {
    if (self) {
      pushing_ = false;
      emit changed();
    }
    throw;
  }
  if (!self) co_return;
  pushing_ = false;
  emit changed();
}

QCoro::Task<bool> OfflineWatchSyncService::storeWatchState(QString serverId, PlexMetadata fresh) {
  PlexApiCache& cache = PlexApiCache::instance();
  const QString path = itemPath(fresh.ratingKey);
  const nlohmann::json freshEntry = entryOf(fresh);
  std::optional<nlohmann::json> cached = co_await cache.get(serverId, path);
  nlohmann::json* entry = nullptr;
  if (cached) {
    auto container = cached->find("MediaContainer");
    if (container != cached->end() && container->is_object()) {
      auto list = container->find("Metadata");
      if (list != container->end() && list->is_array() && !list->empty() && list->front().is_object())
        entry = &list->front();
    }
  }
  if (!entry) {
    nlohmann::json answer = {{"MediaContainer", {{"Metadata", nlohmann::json::array({freshEntry})}}}};
    co_return co_await cache.put(serverId, path, std::move(answer));
  }
  for (const char* field : kWatchFields) {
    const auto value = freshEntry.find(field);
    if (value == freshEntry.end() || value->is_null()) entry->erase(field);
    else (*entry)[field] = *value;
  }
  co_return co_await cache.put(serverId, path, std::move(*cached));
}

QCoro::Task<> OfflineWatchSyncService::syncWatchStatesFromServer() {
  QPointer<OfflineWatchSyncService> self(this);
  try {
    const QList<DownloadedMediaItem> downloads = database_.getAllDownloadedMetadata();
    if (downloads.isEmpty()) {
      appLogger().d(QStringLiteral("No downloaded items to sync watch states for"));
      co_return;
    }
    appLogger().i(QStringLiteral("Syncing watch states from server for %1 items").arg(downloads.size()));
    // Server id -> season rating key -> episode rating keys; server id -> other rating keys.
    OrderedMap<OrderedMap<QSet<QString>>> seasonGroups;
    OrderedMap<QStringList> itemGroups;
    for (const DownloadedMediaItem& row : downloads) {
      if (row.type == QLatin1String("episode") && row.parentRatingKey) {
        OrderedMap<QSet<QString>> seasons = seasonGroups.value(row.serverId);
        QSet<QString> episodes = seasons.value(*row.parentRatingKey);
        episodes.insert(row.ratingKey);
        seasons.insert(*row.parentRatingKey, episodes);
        seasonGroups.insert(row.serverId, seasons);
      } else {
        QStringList keys = itemGroups.value(row.serverId);
        keys << row.ratingKey;
        itemGroups.insert(row.serverId, keys);
      }
    }
    const auto clientFor = [this](const QString& serverId) -> std::shared_ptr<PlexClient> {
      std::shared_ptr<PlexClient> client = serverManager_.getClient(serverId);
      if (!client) {
        appLogger().d(QStringLiteral("No client for server %1, skipping").arg(serverId));
        return nullptr;
      }
      if (!serverManager_.isServerOnline(serverId)) {
        appLogger().d(QStringLiteral("Server %1 is offline, skipping").arg(serverId));
        return nullptr;
      }
      return client;
    };
    int seasonsFetched = 0;
    int itemsAttempted = 0;
    int refreshed = 0;
    for (const auto& [serverId, seasons] : seasonGroups) {
      std::shared_ptr<PlexClient> client = clientFor(serverId);
      if (!client) continue;
      for (const auto& [seasonKey, episodeKeys] : seasons) {
        try {
          const QList<PlexMetadata> children = co_await client->getChildren(seasonKey);
          if (!self) co_return;
          ++seasonsFetched;
          for (const PlexMetadata& child : children) {
            if (!episodeKeys.contains(child.ratingKey)) continue;
            if (co_await storeWatchState(serverId, child)) ++refreshed;
            if (!self) co_return;
          }
        } catch (const std::exception& e) {
          appLogger().d(QStringLiteral("Failed to sync watch states for season %1: %2").arg(seasonKey, failureText(e)));
        }
        if (!self) co_return;
      }
    }
    for (const auto& [serverId, keys] : itemGroups) {
      itemsAttempted += int(keys.size());
      std::shared_ptr<PlexClient> client = clientFor(serverId);
      if (!client) continue;
      for (const QString& ratingKey : keys) {
        try {
          const std::optional<PlexMetadata> item = co_await client->getMetadataWithImages(ratingKey);
          if (!self) co_return;
          if (item && co_await storeWatchState(serverId, *item)) ++refreshed;
        } catch (const std::exception& e) {
          appLogger().d(QStringLiteral("Failed to sync watch state for %1: %2").arg(ratingKey, failureText(e)));
        }
        if (!self) co_return;
      }
    }
    appLogger().i(QStringLiteral("Synced watch states: %1 seasons, %2 other items (%3 total)")
                      .arg(seasonsFetched)
                      .arg(itemsAttempted)
                      .arg(refreshed));
    if (refreshed > 0 && onWatchStatesRefreshed_) onWatchStatesRefreshed_();
    emit changed();
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Error syncing watch states from server: %1").arg(failureText(e)));
  }
}
