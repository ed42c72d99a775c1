/*
 * Keeps watch progress and marks made away from a server in a database queue, and brings the two
 * sides back together once the server answers. The queue methods only write rows; returning
 * servers, restored connectivity, app resume and startup all go through startSync() into
 * performBidirectionalSync_(), which runs syncServer() side by side for the chosen servers. There
 * the queued actions are pushed first, and the server's watch state is pulled into the cached
 * metadata of downloads afterwards. busy_ keeps a server out of two passes at once,
 * syncedSinceReturn_ stops one return from being handled twice, and lastPullMs_ spaces out the
 * pulls. The coroutines can outlive the service, so they hold a QPointer to it and check it after
 * an await before touching members again.
 */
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

// These strings are compared with the action type in the stored rows. A row with another type
// matches no branch in sendAction(), which then returns without a call, and pushServer() deletes
// the row as sent. "progress" is not passed to the database from here, so it has to equal what
// upsertProgressAction() writes.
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
  // The missing status code is what separates silence from an answer: a 500 carries a status, so
  // it gives false here and counts as a failed attempt in pushServer().
  return http && !http->statusCode() && isServerUnreachable(*http);
}

// An answer that says the sign-in is not (or no longer) valid for this server.
bool signInRefused(const std::exception& failure) {
  const auto* http = dynamic_cast<const PlexHttpException*>(&failure);
  return http && (http->statusCode() == 401 || http->statusCode() == 403);
}

// Also the key under which the cached item is read and written in storeWatchState(), so it must
// match the path the download was stored under.
QString itemPath(const QString& ratingKey) { return QStringLiteral("/library/metadata/") + ratingKey; }

// The round trip through text yields a plain nlohmann::json value that can be merged field by
// field into a cached answer.
nlohmann::json entryOf(const PlexMetadata& item) { return nlohmann::json::parse(item.toJson().dump()); }

}  // namespace

// The database and the manager are held by reference and must outlive this object. Starting from
// the manager's current map lets a server that is offline now be recognised as returning at the
// very first status event.
OfflineWatchSyncService::OfflineWatchSyncService(AppDatabase& database, MultiServerManager& serverManager,
                                                 QObject* parent)
    : QObject(parent), database_(database), serverManager_(serverManager), lastStatus_(serverManager.serverStatus()) {
  connect(&serverManager_, &MultiServerManager::statusChanged, this, &OfflineWatchSyncService::onServerStatus);
}

// A return is a change from a known false to true: {A: false} followed by {A: true} syncs A. A
// server that appears for the first time as online is no return; onServersConnected() covers that
// case.
void OfflineWatchSyncService::onServerStatus(const OrderedMap<bool>& status) {
  QStringList cameBack;
  for (const auto& [id, online] : status) {
    // Losing the mark when the server goes offline is what allows its next return to sync again.
    if (!online) syncedSinceReturn_.remove(id);
    if (online && lastStatus_.contains(id) && !lastStatus_.value(id)) cameBack << id;
  }
  // Stored before the early exit below, so the next event is compared with this map even when
  // nothing is started. A return skipped because the app is offline is picked up by
  // onConnectivityChanged().
  lastStatus_ = status;
  if (cameBack.isEmpty() || offlineNow()) return;
  appLogger().i(QStringLiteral("A server is reachable again - syncing its watch actions"));
  // Only the servers that came back: the others were synced at their own return.
  startSync(false, cameBack, true);
}

qint64 OfflineWatchSyncService::nowMs() const { return (clock_ ? *clock_ : Clock::system()).nowMs(); }

// Without an offline-mode holder the app counts as online.
bool OfflineWatchSyncService::offlineNow() const { return offlineMode_ && offlineMode_->isOffline(); }

void OfflineWatchSyncService::startConnectivityMonitoring(OfflineModeProvider* holder) {
  // The old connection goes first, so calling this again does not leave two triggers behind. A
  // null holder ends the monitoring.
  if (offlineModeListener_) disconnect(offlineModeListener_);
  offlineMode_ = holder;
  if (holder)
    offlineModeListener_ =
        connect(holder, &OfflineModeProvider::changed, this, &OfflineWatchSyncService::onConnectivityChanged);
}

void OfflineWatchSyncService::onConnectivityChanged() {
  if (!offlineMode_) return;
  if (offlineMode_->isOffline()) {
    // Every server is lost with the connection, whatever its last status said.
    syncedSinceReturn_.clear();
    return;
  }
  appLogger().i(QStringLiteral("Connectivity restored - starting bidirectional watch sync"));
  startSync(false, {}, true);
}

// Not a return sync, so queued actions are pushed at each resume even for servers already marked
// as synced; the pull is still held back by the minimum interval.
void OfflineWatchSyncService::onAppResumed() {
  if (offlineNow()) return;
  appLogger().d(QStringLiteral("App resumed - checking sync"));
  startSync();
}

void OfflineWatchSyncService::onServersConnected() {
  if (serversConnectedSeen_) return;
  // Set before the offline check: the startup sync is tried once per object, and if the app is
  // offline at that moment the later connectivity change starts the sync instead.
  serversConnectedSeen_ = true;
  if (offlineNow()) return;
  appLogger().i(QStringLiteral("Servers connected - performing startup sync"));
  startSync(false, {}, true);
}

void OfflineWatchSyncService::startSync(bool force, QStringList serverIds, bool forReturn) {
  // Nobody waits for the sync: its failures end here, in the log.
  [](QPointer<OfflineWatchSyncService> self, bool force, QStringList serverIds, bool forReturn) -> QCoro::Task<> {
    // The lambda has no captures on purpose. Its parameters are copied into the coroutine frame,
    // while captures would live in the temporary lambda object, which is gone once the first
    // suspension returns to the caller.
    try {
      if (self) co_await self->performBidirectionalSync_(force, serverIds, forReturn);
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Watch sync failed"), failureText(e));
    }
  }(this, force, std::move(serverIds), forReturn);
}

// ---------------------------------------------------------------------------------------
// Queue

void OfflineWatchSyncService::queueProgressUpdate(qint64 duration, const QString& ratingKey, const QString& serverId,
                                                  qint64 viewOffset) {
  // An unknown duration of 0 gives the fraction 0 and never sets the watched flag. Otherwise an
  // offset of 5400000 ms in 6000000 ms gives 0.9, which sets the flag if kWatchedThreshold is no
  // higher than that.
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

// Only the newest action of the item counts: a watched or unwatched mark made after a progress
// update hides its offset, and the result is empty.
std::optional<qint64> OfflineWatchSyncService::getLocalViewOffset(const QString& globalKey) {
  const std::optional<OfflineWatchProgressItem> latest = database_.getLatestWatchAction(globalKey);
  if (!latest || latest->actionType != kProgress) return std::nullopt;
  return latest->viewOffset;
}

// Every requested key gets an entry, looked up in one query. True and false come from the latest
// action, and an empty value means there is no local action to go by. A progress action below the
// threshold gives false, not empty.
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

QString OfflineWatchSyncService::serverName(const QString& serverId) const {
  const std::optional<PlexServer> server = serverManager_.getServer(serverId);
  return server && !server->name.isEmpty() ? server->name : serverId;
}

// A server is unknown when the manager holds no record of it; one that is merely offline still has
// its record and keeps its actions. The deletions are summed per server, so three rows of one
// missing server produce a single actionsNotSent with the count 3.
void OfflineWatchSyncService::dropActionsOfUnknownServers() {
  OrderedMap<int> dropped;
  for (const OfflineWatchProgressItem& row : database_.getPendingWatchActions()) {
    if (serverManager_.getServer(row.serverId)) continue;
    appLogger().w(QStringLiteral("Deleting action %1 - server %2 no longer exists").arg(row.id).arg(row.serverId));
    database_.deleteWatchAction(row.id);
    dropped.insert(row.serverId, dropped.value(row.serverId) + 1);
  }
  // Emitted after the loop, when the rows are already gone. The id stands in for the name, since
  // no record is left to take a name from.
  for (const auto& [serverId, count] : dropped) emit actionsNotSent(serverId, count);
  if (!dropped.isEmpty()) emit changed();
}

// Each server once, in the order of its first pending row.
QStringList OfflineWatchSyncService::serversWithActions() {
  QStringList servers;
  for (const OfflineWatchProgressItem& row : database_.getPendingWatchActions())
    if (!servers.contains(row.serverId)) servers << row.serverId;
  return servers;
}

QCoro::Task<> OfflineWatchSyncService::performBidirectionalSync_(bool force, QStringList serverIds,
                                                                 bool forReturn) {
  // This check has to stay ahead of dropActionsOfUnknownServers(): with no server list loaded,
  // every queued action would look as if its server had been removed and would be deleted.
  if (serverManager_.onlineClients().isEmpty()) {
    emit syncStarted();
    appLogger().d(QStringLiteral("Skipping watch sync - no connected servers available yet"));
    co_return;
  }
  dropActionsOfUnknownServers();
  // Every server that is online, and those with actions (whose given-up actions go now).
  QStringList servers = serversWithActions();
  // Servers with actions come first, then the other online ones. With actions for offline C, A and
  // B online, and B busy, the list is C, A, B and the sync starts C and A. An empty serverIds
  // means no restriction. C is not marked as synced, so its return still triggers a pass.
  for (const auto& [serverId, client] : serverManager_.onlineClients())
    if (!servers.contains(serverId)) servers << serverId;
  QStringList starting;
  for (const QString& serverId : servers)
    if (!busy_.contains(serverId) && (serverIds.isEmpty() || serverIds.contains(serverId)) &&
        !(forReturn && syncedSinceReturn_.contains(serverId)))
      starting << serverId;
  // The offline-mode holder and the server's own status both report a return, in either order
  // and apart: the second finds the server synced already (a refused sign-in is asked once).
  for (const QString& serverId : starting)
    if (serverManager_.isServerOnline(serverId)) syncedSinceReturn_.insert(serverId);
  if (starting.isEmpty()) {
    appLogger().d(QStringLiteral("Bidirectional sync already in progress, skipping"));
    co_return;
  }
  emit syncStarted();
  // Each server on its own: all start now, and the sync ends when the last one has.
  std::vector<QCoro::Task<>> running;
  for (const QString& serverId : starting) {
    // Must precede the call: the coroutine runs at once up to its first suspension and may even
    // finish there. Marked afterwards, such a server would stay busy for good, because its release
    // would already have happened.
    busy_.insert(serverId);
    running.push_back(syncServer(serverId, force));
  }
  // The first failure is kept and thrown only after all tasks have been awaited, so one server's
  // error does not end the wait for the others. No member is used from here on, so the service may
  // be destroyed meanwhile.
  std::exception_ptr failure;
  for (QCoro::Task<>& task : running) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> OfflineWatchSyncService::syncServer(QString serverId, bool force) {
  QPointer<OfflineWatchSyncService> self(this);
  // The server is busy from its start (set by the caller) to its end, however it ends.
  struct Release {
    // Destroyed on each way out, including an exception from the push. A server left in busy_
    // would be skipped by all later passes.
    QPointer<OfflineWatchSyncService> self;
    QString serverId;
    ~Release() {
      if (self) self->busy_.remove(serverId);
    }
  } release{self, serverId};
  const PushEnd pushed = co_await pushServer(serverId);
  if (!self) co_return;
  // The pull never runs over actions still waiting to be sent (it skips their items too).
  if (pushed != PushEnd::done) {
    appLogger().d(QStringLiteral("Skipping server pull of %1 - its push did not reach it").arg(serverId));
    co_return;
  }
  // Needed although the push ended well: pushServer() also reports done when nothing was queued,
  // and then it has not looked at the client or the online flag. The server may also have gone
  // offline during the push.
  if (!serverManager_.getClient(serverId) || !serverManager_.isServerOnline(serverId)) co_return;
  // A server without a recorded pull is pulled right away, and force ignores the interval. The
  // logged minutes are rounded down: 150000 ms elapsed shows as 2.
  if (!force && lastPullMs_.contains(serverId)) {
    const qint64 elapsed = nowMs() - lastPullMs_.value(serverId);
    if (elapsed < std::chrono::milliseconds(kPullInterval).count()) {
      appLogger().d(QStringLiteral("Skipping server pull - last sync was %1 minutes ago (minimum %2 minutes)")
                        .arg(elapsed / 60000)
                        .arg(kPullInterval.count()));
      co_return;
    }
  }
  const QStringList pulled(serverId);
  co_await pullServers(pulled);
  if (!self) co_return;
  // Taken after the pull, so the interval runs from its end and a long pull does not use it up.
  lastPullMs_.insert(serverId, nowMs());
}

// Returning normally means the row may be deleted; a failure must leave as an exception. The
// client and the action are taken by value so that both stay valid across the awaits.
QCoro::Task<> OfflineWatchSyncService::sendAction(std::shared_ptr<PlexClient> client, OfflineWatchProgressItem action) {
  // No item goes with the calls: nothing is announced to the open views from here.
  if (action.actionType == kWatched) {
    co_await client->markAsWatched(action.ratingKey);
  } else if (action.actionType == kUnwatched) {
    co_await client->markAsUnwatched(action.ratingKey);
  } else if (action.actionType == kProgress) {
    if (action.viewOffset && action.duration) {
      // Progress past the threshold takes two calls. If the second one throws, the row stays
      // queued and the next pass repeats both.
      co_await client->updateProgress(action.ratingKey, *action.viewOffset, QStringLiteral("stopped"),
                                      *action.duration);
      if (action.shouldMarkWatched) co_await client->markAsWatched(action.ratingKey);
    }
  }
}

// Only pushes, with no pull afterwards. It shares busy_ with the two-way sync, so a server already
// being synced is left to that pass.
QCoro::Task<> OfflineWatchSyncService::syncPendingItems() {
  QPointer<OfflineWatchSyncService> self(this);
  dropActionsOfUnknownServers();
  const QStringList servers = serversWithActions();
  if (servers.isEmpty()) {
    appLogger().d(QStringLiteral("No pending watch actions to sync"));
    co_return;
  }
  std::vector<QCoro::Task<PushEnd>> running;
  QStringList started;
  for (const QString& serverId : servers) {
    if (busy_.contains(serverId)) continue;
    busy_.insert(serverId);
    started << serverId;
    running.push_back(pushServer(serverId));
  }
  if (started.isEmpty()) {
    appLogger().d(QStringLiteral("Sync already in progress, skipping"));
    co_return;
  }
  std::exception_ptr failure;
  for (QCoro::Task<PushEnd>& task : running) {
    try {
      // How each push ended is not looked at here: actions that could not be sent are still in the
      // queue for the next pass.
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Unlike syncServer(), the servers are released together, once the slowest push has ended, and
  // also when one of them failed.
  if (self)
    for (const QString& serverId : started) busy_.remove(serverId);
  if (failure) std::rethrow_exception(failure);
}

// The result done means the queue was worked through, not that every action was accepted: a row
// the server rejected stays with one more recorded attempt. The other results mean the pass
// stopped early and the remaining rows wait.
QCoro::Task<OfflineWatchSyncService::PushEnd> OfflineWatchSyncService::pushServer(QString serverId) {
  QPointer<OfflineWatchSyncService> self(this);
  // A counter rather than a flag, because several servers push at once: with two running it goes
  // from 2 to 1 to 0, and the service still counts as pushing until the last one ends.
  ++pushing_;
  emit changed();
  struct Ended {
    QPointer<OfflineWatchSyncService> self;
    ~Ended() {
      if (!self) return;
      --self->pushing_;
      emit self->changed();
    }
  } ended{self};

  QList<OfflineWatchProgressItem> rows;
  // Filters out the rows of other servers, which have their own pushes.
  for (const OfflineWatchProgressItem& row : database_.getPendingWatchActions())
    if (row.serverId == serverId) rows << row;
  if (rows.isEmpty()) co_return PushEnd::done;
  appLogger().i(QStringLiteral("Syncing %1 pending watch actions of %2").arg(rows.size()).arg(serverId));
  // Given up after their last recorded attempt: they leave the queue, and the user is told.
  int givenUp = 0;
  QList<OfflineWatchProgressItem> sending;
  for (const OfflineWatchProgressItem& row : rows) {
    // The limit is checked before sending, against attempts already recorded. A row one below the
    // limit is sent once more, and if that attempt fails too, the next pass deletes it. Rows over
    // the limit go even when the server is offline, since this runs before the client check.
    if (row.syncAttempts < kMaxSyncAttempts) {
      sending << row;
      continue;
    }
    appLogger().w(QStringLiteral("Deleting action %1 - exceeded retry limit (%2 attempts). Last error: %3")
                      .arg(row.id)
                      .arg(row.syncAttempts)
                      .arg(row.lastError.value_or(QString())));
    database_.deleteWatchAction(row.id);
    ++givenUp;
  }
  if (givenUp > 0) emit actionsNotSent(serverName(serverId), givenUp);
  if (sending.isEmpty()) co_return PushEnd::done;

  // The shared pointer keeps this client alive through the sends below, even if the manager drops
  // it in between.
  std::shared_ptr<PlexClient> client = serverManager_.getClient(serverId);
  if (!client) {
    appLogger().d(QStringLiteral("No client for server %1, skipping").arg(serverId));
    co_return PushEnd::offline;
  }
  if (!serverManager_.isServerOnline(serverId)) {
    // Waiting for a server is not a failed attempt: the actions stay as they are.
    appLogger().d(QStringLiteral("Server %1 is offline, skipping").arg(serverId));
    co_return PushEnd::offline;
  }
  // One at a time, in the order the database returned the rows, so two actions on the same item
  // cannot overtake each other.
  for (qsizetype i = 0; i < sending.size(); ++i) {
    const OfflineWatchProgressItem& row = sending[i];
    try {
      co_await sendAction(client, row);
      if (!self) co_return PushEnd::done;
      // Deleted only once the server has accepted it: an interruption before this point sends the
      // action again instead of losing it.
      database_.deleteWatchAction(row.id);
      appLogger().d(
          QStringLiteral("Successfully synced action %1: %2 for %3").arg(row.id).arg(row.actionType, row.ratingKey));
    } catch (const DatabaseError&) {
      // Has to stand ahead of the general handler: a failing database says nothing about the
      // server, and counting it as a failed attempt would need another database write.
      throw;
    } catch (const std::exception& e) {
      if (!self) co_return PushEnd::done;
      const QString error = failureText(e);
      // Includes the row that just failed: with 5 rows and a failure at index 2, the count is 3.
      const int waiting = int(sending.size() - i);
      if (signInRefused(e)) {
        // Not the action's fault: nothing is counted, and nothing more goes to this server
        // until the user signs in again.
        appLogger().w(QStringLiteral("Server %1 refused the sign-in (%2): %3 watch actions wait")
                          .arg(serverId, error)
                          .arg(waiting));
        emit signInRejected(serverName(serverId), waiting);
        co_return PushEnd::signInRefused;
      }
      if (isUnavailable(e)) {
        // No answer at all is the server being unavailable: the actions wait for the next pass
        // unchanged, and the others of this server are not sent into the same silence.
        appLogger().w(QStringLiteral("Server %1 did not answer (%2): %3 watch actions wait for the next sync")
                          .arg(serverId, error)
                          .arg(waiting));
        co_return PushEnd::noAnswer;
      }
      appLogger().w(QStringLiteral("Failed to sync action %1: %2").arg(row.id).arg(error));
      // Any other failure belongs to this action alone: it is counted, and the loop goes on with
      // the next row.
      database_.updateSyncAttempt(row.id, error);
    }
  }
  co_return PushEnd::done;
}

// Updates only the watch fields of the cached item and returns whether the cache took it. It uses
// no member of the service, so it can finish after the service is gone.
QCoro::Task<bool> OfflineWatchSyncService::storeWatchState(QString serverId, PlexMetadata fresh) {
  PlexApiCache& cache = PlexApiCache::instance();
  const QString path = itemPath(fresh.ratingKey);
  const nlohmann::json freshEntry = entryOf(fresh);
  std::optional<nlohmann::json> cached = co_await cache.get(serverId, path);
  // Points into the cached document, so that document must stay in place until it is written back.
  // It remains null when the entry is missing, its list is empty or its shape is not the expected
  // one.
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
    // With nothing usable to merge into, the fresh item becomes the whole answer, in the same
    // container shape that the lookup above expects.
    nlohmann::json answer = {{"MediaContainer", {{"Metadata", nlohmann::json::array({freshEntry})}}}};
    co_return co_await cache.put(serverId, path, std::move(answer));
  }
  for (const char* field : kWatchFields) {
    // A field the server left out is removed, not kept: a cached viewCount of 1 with no viewCount
    // in the fresh item would otherwise keep showing the item as watched.
    const auto value = freshEntry.find(field);
    if (value == freshEntry.end() || value->is_null()) entry->erase(field);
    else (*entry)[field] = *value;
  }
  // The edits made through entry are part of this document, so moving it carries them along with
  // the untouched fields.
  co_return co_await cache.put(serverId, path, std::move(*cached));
}

// Pulls for all servers that have downloads, without the minimum interval and without recording a
// pull time.
QCoro::Task<> OfflineWatchSyncService::syncWatchStatesFromServer() {
  QStringList servers;
  try {
    for (const DownloadedMediaItem& row : database_.getAllDownloadedMetadata())
      if (!servers.contains(row.serverId)) servers << row.serverId;
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Error syncing watch states from server: %1").arg(failureText(e)));
    co_return;
  }
  if (servers.isEmpty()) {
    appLogger().d(QStringLiteral("No downloaded items to sync watch states for"));
    co_return;
  }
  co_await pullServers(servers);
}

// Failures are logged here and do not reach the caller.
QCoro::Task<> OfflineWatchSyncService::pullServers(QStringList serverIds) {
  QPointer<OfflineWatchSyncService> self(this);
  try {
    QList<DownloadedMediaItem> downloads;
    for (const DownloadedMediaItem& row : database_.getAllDownloadedMetadata())
      if (serverIds.contains(row.serverId)) downloads << row;
    if (downloads.isEmpty()) {
      appLogger().d(QStringLiteral("No downloaded items to sync watch states for"));
      co_return;
    }
    appLogger().i(QStringLiteral("Syncing watch states from server for %1 items").arg(downloads.size()));
    // Each server on its own, so one that stalls holds back none of the others.
    std::vector<QCoro::Task<PullCounts>> running;
    for (const QString& serverId : serverIds) {
      QList<DownloadedMediaItem> ofServer;
      for (const DownloadedMediaItem& row : downloads)
        if (row.serverId == serverId) ofServer << row;
      // A server without downloads gets no task. The others start here, so awaiting them in order
      // below does not make them run one after another.
      if (!ofServer.isEmpty()) running.push_back(pullServer(serverId, ofServer));
    }
    PullCounts total;
    for (QCoro::Task<PullCounts>& task : running) {
      const PullCounts counts = co_await std::move(task);
      total.seasons += counts.seasons;
      total.items += counts.items;
      total.refreshed += counts.refreshed;
    }
    if (!self) co_return;
    appLogger().i(QStringLiteral("Synced watch states: %1 seasons, %2 other items (%3 total)")
                      .arg(total.seasons)
                      .arg(total.items)
                      .arg(total.refreshed));
    // The callback runs only when something was written to the cache, while changed() is emitted
    // even if nothing was refreshed.
    if (total.refreshed > 0 && onWatchStatesRefreshed_) onWatchStatesRefreshed_();
    emit changed();
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Error syncing watch states from server: %1").arg(failureText(e)));
  }
}

QCoro::Task<OfflineWatchSyncService::PullCounts> OfflineWatchSyncService::pullServer(
    QString serverId, QList<DownloadedMediaItem> downloads) {
  QPointer<OfflineWatchSyncService> self(this);
  PullCounts counts;
  // Season rating key -> episode rating keys; other rating keys.
  OrderedMap<QSet<QString>> seasons;
  QStringList items;
  for (const DownloadedMediaItem& row : downloads) {
    // Episodes are grouped so that one request covers a season: ten downloaded episodes of one
    // season cost one getChildren() call instead of ten. An episode without a parent key is
    // fetched on its own like any other item.
    if (row.type == QLatin1String("episode") && row.parentRatingKey) {
      QSet<QString> episodes = seasons.value(*row.parentRatingKey);
      episodes.insert(row.ratingKey);
      seasons.insert(*row.parentRatingKey, episodes);
    } else {
      items << row.ratingKey;
    }
  }
  // Counts the downloads outside seasons, including those skipped later; counts.refreshed holds
  // what was really stored.
  counts.items = int(items.size());
  std::shared_ptr<PlexClient> client = serverManager_.getClient(serverId);
  if (!client) {
    appLogger().d(QStringLiteral("No client for server %1, skipping").arg(serverId));
    co_return counts;
  }
  if (!serverManager_.isServerOnline(serverId)) {
    appLogger().d(QStringLiteral("Server %1 is offline, skipping").arg(serverId));
    co_return counts;
  }
  // The server's state is never written over an action still waiting to be sent.
  QSet<QString> waiting;
  // Rows can remain even after a push that ended as done, namely those whose attempt failed, and
  // their items must keep the local state.
  for (const OfflineWatchProgressItem& row : database_.getPendingWatchActions())
    if (row.serverId == serverId) waiting.insert(row.ratingKey);
  // A server that does not answer ends its pull for this pass.
  bool silent = false;
  // Tells the loops whether to stop. The flag is needed besides the break, because leaving the
  // season loop would otherwise lead straight into the requests for single items.
  const auto noAnswer = [&](const std::exception& e) {
    if (!isUnavailable(e)) return false;
    appLogger().d(QStringLiteral("Server %1 did not answer - its pull ends for this pass").arg(serverId));
    silent = true;
    return true;
  };
  for (const auto& [seasonKey, episodeKeys] : seasons) {
    try {
      const QList<PlexMetadata> children = co_await client->getChildren(seasonKey);
      if (!self) co_return counts;
      ++counts.seasons;
      for (const PlexMetadata& child : children) {
        // The answer lists the whole season, so episodes that are not downloaded are passed over.
        if (!episodeKeys.contains(child.ratingKey) || waiting.contains(child.ratingKey)) continue;
        if (co_await storeWatchState(serverId, child)) ++counts.refreshed;
        if (!self) co_return counts;
      }
    } catch (const std::exception& e) {
      appLogger().d(QStringLiteral("Failed to sync watch states for season %1: %2").arg(seasonKey, failureText(e)));
      // Any other failure, such as a season the server no longer has, costs only that season.
      if (noAnswer(e)) break;
    }
    if (!self) co_return counts;
  }
  for (const QString& ratingKey : items) {
    if (silent) break;
    if (waiting.contains(ratingKey)) continue;
    try {
      const std::optional<PlexMetadata> item = co_await client->getMetadataWithImages(ratingKey);
      if (!self) co_return counts;
      // An empty answer stores nothing and leaves the cached entry as it was.
      if (item && co_await storeWatchState(serverId, *item)) ++counts.refreshed;
    } catch (const std::exception& e) {
      appLogger().d(QStringLiteral("Failed to sync watch state for %1: %2").arg(ratingKey, failureText(e)));
      if (noAnswer(e)) break;
    }
    if (!self) co_return counts;
  }
  co_return counts;
}
