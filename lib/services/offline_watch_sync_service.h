#pragma once
// The queue of watch actions made offline and their two-way sync with the servers: pending
// actions are sent when the application comes back online, when servers first connect and when
// it returns to the foreground; then the watch states of downloaded items are pulled (at most
// once every 2 minutes unless forced). Reads the one server manager, never changes it.
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

class AppDatabase;
class MultiServerManager;
class OfflineModeProvider;

class OfflineWatchSyncService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::minutes kPullInterval{2};

  OfflineWatchSyncService(AppDatabase& database, MultiServerManager& serverManager, QObject* parent = nullptr);

  // Called after a pull from the servers that refreshed at least one item.
  void setOnWatchStatesRefreshed(std::function<void()> callback) { onWatchStatesRefreshed_ = std::move(callback); }
  // Follows `holder`: whenever it reports network and a server again, a sync starts.
  void startConnectivityMonitoring(OfflineModeProvider* holder);
  // Back in the foreground: a sync unless offline.
  void onAppResumed();
  // The first connection of servers in the process starts a sync (later calls do nothing).
  void onServersConnected();

  // Stores or replaces the item's pending "progress" action (times in milliseconds), marked
  // to be sent as watched from 90 % on; notifies. Database failures reach the caller.
  void queueProgressUpdate(qint64 duration, const QString& ratingKey, const QString& serverId, qint64 viewOffset);

  // Stores a "watched" or "unwatched" action for the item, replacing what it had pending;
  // notifies. Database failures reach the caller.
  void queueWatchAction(const QString& actionType, const QString& ratingKey, const QString& serverId);

  // Starts a two-way sync unless one is running; `forcePull` ignores the pull interval.
  void startSync(bool forcePull = false);
  bool isSyncing() const { return syncing_; }

 signals:
  void changed();
  void syncStarted();

 private:
  QCoro::Task<> bidirectionalSync(bool forcePull);
  void onConnectivityChanged();

  AppDatabase& database_;
  MultiServerManager& serverManager_;
  QPointer<OfflineModeProvider> offlineMode_;
  QMetaObject::Connection offlineModeListener_;
  std::function<void()> onWatchStatesRefreshed_;
  bool serversConnectedSeen_ = false;
  bool syncing_ = false;
  qint64 lastPullMs_ = 0;
};
