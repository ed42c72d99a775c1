#pragma once
// The views' way to the servers: forwards their questions to the one multi-server manager
// and hands out the one aggregation service. Notifies (changed) on every status event of the
// manager, and after a reconnect or a clear.
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "models/plex_server.h"

class DataAggregationService;
class MultiServerManager;
class PlexClient;

class MultiServerProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList onlineServerIds READ onlineServerIds NOTIFY changed)
  Q_PROPERTY(int onlineServerCount READ onlineServerCount NOTIFY changed)
  Q_PROPERTY(bool hasConnectedServers READ hasConnectedServers NOTIFY changed)
 public:
  MultiServerProvider(MultiServerManager* serverManager, DataAggregationService* aggregationService,
                      QObject* parent = nullptr);

  MultiServerManager* serverManager() const { return serverManager_; }
  DataAggregationService* aggregationService() const { return aggregationService_; }

  std::shared_ptr<PlexClient> getClientForServer(const QString& serverId) const;
  QStringList onlineServerIds() const;
  int onlineServerCount() const;
  bool hasConnectedServers() const { return onlineServerCount() > 0; }

  // Status changes arrive as events.
  QCoro::Task<> checkServerHealth();
  // After a profile switch: drops every connection and connects the given servers.
  QCoro::Task<int> reconnectWithServers(QList<PlexServer> servers, std::optional<QString> clientIdentifier);
  // At logout.
  void clearAllConnections();
  // Disposes the manager too.
  void dispose();

 signals:
  void changed();

 private:
  MultiServerManager* serverManager_;
  DataAggregationService* aggregationService_;
};
