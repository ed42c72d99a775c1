#pragma once
// The queue of watch actions made offline and their two-way sync with the servers. Progress and
// marks are kept in the offline database; a push sends them to their servers (an action leaves
// the queue only when its server accepted it with a 2xx answer), then a pull refreshes the
// cached watch state of every completed download (at most once every 2 minutes unless forced).
// A sync starts on the first server connection of the process, on every return to online, when
// a server that was unreachable answers again (its actions waited for it while others were
// back) and on every return to the foreground; one asked for while a sync runs follows it. Reads the one server manager, never changes it.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "utils/ordered_map.h"

class AppDatabase;
class Clock;
class MultiServerManager;
class OfflineModeProvider;
class PlexClient;
struct OfflineWatchProgressItem;
struct PlexMetadata;

class OfflineWatchSyncService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::minutes kPullInterval{2};
  static constexpr int kMaxSyncAttempts = 5;
  static constexpr double kWatchedThreshold = 0.9;

  OfflineWatchSyncService(AppDatabase& database, MultiServerManager& serverManager, QObject* parent = nullptr);

  // Tests: the clock that times the pull interval (the system clock by default).
  void setClock(Clock* clock) { clock_ = clock; }

  // Called after a pull from the servers that refreshed at least one item.
  void setOnWatchStatesRefreshed(std::function<void()> callback) { onWatchStatesRefreshed_ = std::move(callback); }
  // Follows `holder` (replacing the one followed before): whenever it notifies while online, a
  // two-way sync starts.
  void startConnectivityMonitoring(OfflineModeProvider* holder);
  // Back in the foreground: a two-way sync unless offline.
  void onAppResumed();
  // The first connection of servers in the process starts a sync unless offline; later calls
  // (a profile switch) do nothing.
  void onServersConnected();

  // Stores or replaces the item's pending "progress" action (times in milliseconds), to be sent
  // as watched from 90 % on; notifies. Database failures reach the caller.
  void queueProgressUpdate(qint64 duration, const QString& ratingKey, const QString& serverId, qint64 viewOffset);
  // Replace everything pending for the item with a "watched" / "unwatched" mark; notify.
  // Database failures reach the caller.
  void queueMarkWatched(const QString& ratingKey, const QString& serverId);
  void queueMarkUnwatched(const QString& ratingKey, const QString& serverId);

  // The position of the item's newest pending action when that is a "progress" action.
  std::optional<qint64> getLocalViewOffset(const QString& globalKey);
  // Per key: true / false from a pending mark or progress (watched from 90 %), nothing when the
  // key has no pending action. An empty set reads nothing.
  QHash<QString, std::optional<bool>> getLocalWatchStatusesBatched(const QSet<QString>& globalKeys);

  // Starts a two-way sync without waiting (`force` ignores the pull interval).
  void startSync(bool force = false);
  bool isSyncing() const { return syncing_; }
  bool isPushing() const { return pushing_; }

  // The two-way sync: the push, then the pull when the last one is 2 minutes old or `force`.
  // A second call while one runs does nothing.
  QCoro::Task<> performBidirectionalSync_(bool force = false);
  // The push of every pending action to its server.
  QCoro::Task<> syncPendingItems();
  // The pull of the watch state of every completed download into the response cache.
  QCoro::Task<> syncWatchStatesFromServer();

 signals:
  // The queue was written, a push started or ended, or a pull finished.
  void changed();
  // A two-way sync was started by a trigger.
  void syncStarted();

 private:
  void onConnectivityChanged();
  // Server id to online flag, as the server manager publishes it.
  void onServerStatus(const OrderedMap<bool>& status);
  bool offlineNow() const;
  void queueMark(const QString& actionType, const QString& ratingKey, const QString& serverId);
  // Sends one action; raises the client's failure.
  QCoro::Task<> sendAction(std::shared_ptr<PlexClient> client, OfflineWatchProgressItem action);
  // Writes the watch fields of `fresh` into the item's cached answer (the whole entry when none is
  // cached yet); whether it was written.
  QCoro::Task<bool> storeWatchState(QString serverId, PlexMetadata fresh);
  qint64 nowMs() const;

  AppDatabase& database_;
  MultiServerManager& serverManager_;
  Clock* clock_ = nullptr;
  QPointer<OfflineModeProvider> offlineMode_;
  QMetaObject::Connection offlineModeListener_;
  std::function<void()> onWatchStatesRefreshed_;
  bool serversConnectedSeen_ = false;
  bool syncing_ = false;
  bool pushing_ = false;
  // A sync was asked for while one ran: another follows it.
  bool syncAgain_ = false;
  OrderedMap<bool> lastStatus_;
  std::optional<qint64> lastPullMs_;
};
