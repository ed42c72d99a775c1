#pragma once
// The connections to every server of the signed-in account: one client per server on the
// address discovery found, an online flag per server published as a whole map whenever it
// changes, better addresses taken up in the background and after network changes, health
// checks, and a clean drop of everything on disconnect.
//
// Connect rounds are numbered: a connection, an address change or a health answer that
// arrives after disconnectAll() (logout, profile switch) or after a newer connect round
// began is dropped, so a former user's server never comes back with its token, and
// disconnectAll() stops the discovery work still running.
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "models/plex_server.h"

class Clock;
class ClockTimer;
#include "utils/ordered_map.h"

class ConnectivityMonitor;
class PlexClient;
class PlexConnectionStream;
class StorageService;

// Server id to online flag, in the order in which the servers first received a flag.
using ServerStatusMap = OrderedMap<bool>;
Q_DECLARE_METATYPE(ServerStatusMap)

// Server id to client, in status-map order.
using ServerClientMap = OrderedMap<std::shared_ptr<PlexClient>>;

class MultiServerManager : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kConnectLimit{10000};

  // `storage` null means the process-wide store; `plexDirectDomain` is the servers' alias
  // domain (tests use their own).
  explicit MultiServerManager(StorageService* storage = nullptr, QString plexDirectDomain = kPlexDirectDomain,
                              QObject* parent = nullptr);
  ~MultiServerManager() override;

  // Connects every server at once, each within the connect limit; the number connected in
  // time. Publishes one status event (when the list is not empty) and starts network
  // monitoring when a server connected. Without a client identifier the current time in
  // epoch milliseconds stands in.
  QCoro::Task<int> connectToAllServers(QList<PlexServer> servers,
                                       std::optional<QString> clientIdentifier = std::nullopt);

  std::shared_ptr<PlexClient> getClient(const QString& serverId) const;
  std::optional<PlexServer> getServer(const QString& serverId) const;
  bool isServerOnline(const QString& serverId) const;
  QStringList onlineServerIds() const;
  ServerClientMap onlineClients() const;
  ServerStatusMap serverStatus() const { return serverStatus_; }
  std::optional<QString> clientIdentifier() const { return clientIdentifier_; }

  // Sets a flag and publishes when it changed.
  void updateServerStatus(const QString& serverId, bool online);
  // Asks every client's health at once and sets the flags from the answers.
  QCoro::Task<> checkServerHealth();
  // Asks every offline server again, all at once: one with a client by its health check, one
  // that never connected by a fresh connection. Each that answers comes online and is
  // published. Runs by itself on a back-off timer while a server is offline.
  QCoro::Task<> probeOfflineServers();
  static constexpr std::chrono::milliseconds kFirstProbeDelay{10000};
  static constexpr std::chrono::milliseconds kLongestProbeDelay{300000};

  void startNetworkMonitoring();
  void stopNetworkMonitoring();
  bool isMonitoringNetwork() const { return bool(connectivitySubscription_); }

  // Drops every client, record and flag, stops monitoring and the discovery work still
  // running, and publishes an empty map. The client identifier stays.
  void disconnectAll();
  // disconnectAll(), then no more status events.
  void dispose();

  // Tests: a shorter connect limit and the clock that counts it; the source of connectivity
  // changes (the platform's by default).
  void setConnectLimit(std::chrono::milliseconds limit, Clock* clock = nullptr) {
    connectLimit_ = limit;
    clock_ = clock;
  }
  void setConnectivityMonitor(ConnectivityMonitor* monitor);

 signals:
  // A copy of the status map, delivered in a later turn of the event loop, in publishing
  // order.
  void statusChanged(const ServerStatusMap& status);

 private:
  struct ConnectRound;

  QCoro::Task<StorageService*> getStorage_();
  QCoro::Task<> attemptInto_(std::shared_ptr<ConnectRound> round, int index, PlexServer server);
  QCoro::Task<std::optional<QString>> connectServer_(PlexServer server, QString clientIdentifier, int round);
  QCoro::Task<std::shared_ptr<PlexClient>> createClientForServer_(QString clientIdentifier, PlexServer server,
                                                                  int round);
  QCoro::Task<> drainOptimizationStream_(PlexServer server, std::weak_ptr<PlexClient> client, int streamId,
                                         int round);
  void reoptimizeAllServers_(const QString& reason);
  QCoro::Task<> reoptimizeServer_(QString reason, PlexServer server, int round, int optimization);
  void onConnectivityChanged_(const QStringList& kinds);
  void publish_();
  QCoro::Task<> probeServer_(PlexServer server, int round);
  void scheduleProbe_();
  void keepServerListOrder_();
  int registerStream_(std::shared_ptr<PlexConnectionStream> stream);
  void releaseStream_(int streamId);

  StorageService* storage_;
  QString plexDirectDomain_;
  std::chrono::milliseconds connectLimit_ = kConnectLimit;
  Clock* clock_ = nullptr;
  QPointer<ConnectivityMonitor> connectivity_;

  OrderedMap<std::shared_ptr<PlexClient>> clients_;
  OrderedMap<PlexServer> servers_;
  ServerStatusMap serverStatus_;
  std::optional<QString> clientIdentifier_;
  QMetaObject::Connection connectivitySubscription_;
  // Server id to the running re-optimisation's number.
  QHash<QString, int> activeOptimizations_;
  int nextOptimization_ = 0;
  // Discovery streams still running (background drains and re-optimisations), by id.
  std::map<int, std::shared_ptr<PlexConnectionStream>> streams_;
  int nextStreamId_ = 0;
  int round_ = 0;
  bool disposed_ = false;
  // The ids of the last connected list, in its order: the order of every map handed out.
  QStringList serverOrder_;
  QSet<QString> probing_;
  std::unique_ptr<ClockTimer> probeTimer_;
  std::chrono::milliseconds nextProbeDelay_ = kFirstProbeDelay;
};
