#pragma once
// The queue of watch actions made offline and their two-way sync with the servers. Progress and
// marks are kept in the offline database; a push sends them to their servers (an action leaves
// the queue only when its server accepted it with a 2xx answer), then a pull refreshes the
// cached watch state of every completed download (at most once every 2 minutes per server
// unless forced). Each server syncs on its own, push before pull, one sync per server at a
// time: a server that stalls or refuses the sign-in never holds another's actions back, and a
// sync asked for while a server's sync runs adds nothing for that server. A sync starts on the
// first server connection of the process, on every return to online, when a server that was
// unreachable answers again (for that server alone) and on every return to the foreground. Reads the one server
// manager, never changes it.
//
// No action is lost silently: an answer that the sign-in is no longer valid (401, 403) ends
// that server's push without counting as an attempt, and no answer at all ends it for this
// pass; both leave the actions as they were. Actions given up (5 recorded attempts, or their
// server is gone) are reported with their number and server.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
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
struct DownloadedMediaItem;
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

  // Starts a two-way sync without waiting (`force` ignores the pull interval), of the given
  // servers only when some are given. `forReturn`: asked for by a return online, which syncs
  // each server once however many signals report that return.
  void startSync(bool force = false, QStringList serverIds = {}, bool forReturn = false);
  bool isSyncing() const { return !busy_.isEmpty(); }
  bool isPushing() const { return pushing_ > 0; }

  // The two-way sync of every server not syncing yet (of `serverIds` only, when given), each on
  // its own: the push of its actions,
  // then the pull of its downloads when its last pull is 2 minutes old or `force`. Completes
  // when they all have ended; a call while every server syncs does nothing.
  QCoro::Task<> performBidirectionalSync_(bool force = false, QStringList serverIds = {}, bool forReturn = false);
  // The push of every pending action to its server (each server on its own).
  QCoro::Task<> syncPendingItems();
  // The pull of the watch state of every completed download into the response cache.
  QCoro::Task<> syncWatchStatesFromServer();

 signals:
  // The queue was written, a push started or ended, or a pull finished.
  void changed();
  // A two-way sync was started (one asked for while every server syncs starts none).
  void syncStarted();
  // The server refused the sign-in while its actions were sent: `waiting` of them stay queued.
  void signInRejected(const QString& serverName, int waiting);
  // `count` actions of the server were given up unsent and left the queue.
  void actionsNotSent(const QString& serverName, int count);

 private:
  // How a server's push ended.
  enum class PushEnd {
    done,          // every action was tried
    offline,       // the server has no client or is offline: nothing was sent
    signInRefused, // 401 / 403: the rest wait, not counted as attempts
    noAnswer,      // a time-out or a lost connection: the rest wait for the next pass
  };
  struct PullCounts {
    int seasons = 0;
    int items = 0;
    int refreshed = 0;
  };
  // Drops the actions of servers that are no longer known, with their notice.
  void dropActionsOfUnknownServers();
  // The servers that have pending actions, in the order of their oldest action.
  QStringList serversWithActions();
  QString serverName(const QString& serverId) const;
  // Push then pull of one server; the server is busy until it ends.
  QCoro::Task<> syncServer(QString serverId, bool force);
  QCoro::Task<PushEnd> pushServer(QString serverId);
  // The pull of the servers' completed downloads, each server on its own; logs the summary and
  // calls back when something was refreshed.
  QCoro::Task<> pullServers(QStringList serverIds);
  QCoro::Task<PullCounts> pullServer(QString serverId, QList<DownloadedMediaItem> downloads);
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
  // Servers whose push or pull runs now.
  QSet<QString> busy_;
  // Servers synced since they last came back; one leaves when it is seen offline again.
  QSet<QString> syncedSinceReturn_;
  int pushing_ = 0;
  OrderedMap<bool> lastStatus_;
  // Server id -> end of its last pull (kept in memory only).
  QHash<QString, qint64> lastPullMs_;
};
