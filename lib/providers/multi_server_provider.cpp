/*
 * Passes questions and commands on to the server manager and turns its status events into changed.
 * Clients, online ids and their count are asked from the manager at each call, so no copy here can
 * grow stale. A reconnect drops the old connections before it opens new ones, and dispose ends
 * both the manager and the link to its events.
 */
#include "providers/multi_server_provider.h"

#include "services/data_aggregation_service.h"
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"

MultiServerProvider::MultiServerProvider(MultiServerManager* serverManager, DataAggregationService* aggregationService,
                                         QObject* parent)
    : QObject(parent), serverManager_(serverManager), aggregationService_(aggregationService) {
  connect(serverManager_, &MultiServerManager::statusChanged, this, &MultiServerProvider::changed);
}

std::shared_ptr<PlexClient> MultiServerProvider::getClientForServer(const QString& serverId) const {
  return serverManager_->getClient(serverId);
}

QStringList MultiServerProvider::onlineServerIds() const { return serverManager_->onlineServerIds(); }

int MultiServerProvider::onlineServerCount() const { return int(onlineServerIds().size()); }

QCoro::Task<> MultiServerProvider::checkServerHealth() {
  auto checking = serverManager_->checkServerHealth();
  co_await checking;
}

QCoro::Task<int> MultiServerProvider::reconnectWithServers(QList<PlexServer> servers,
                                                           std::optional<QString> clientIdentifier) {
  QPointer<MultiServerProvider> self(this);
  serverManager_->disconnectAll();
  appLogger().d(QStringLiteral("MultiServerProvider: Cleared connections, reconnecting to %1 servers").arg(servers.size()));
  // Read before the list is moved into the manager, since its size cannot be relied on after that.
  const qsizetype total = servers.size();
  auto connecting = serverManager_->connectToAllServers(std::move(servers), std::move(clientIdentifier));
  const int count = co_await connecting;
  appLogger().i(QStringLiteral("MultiServerProvider: Reconnected to %1/%2 servers after profile switch").arg(count).arg(total));
  // The caller gets its count even if this object was destroyed during the wait; the signal needs
  // the object to exist.
  if (self) emit changed();
  co_return count;
}

void MultiServerProvider::clearAllConnections() {
  serverManager_->disconnectAll();
  appLogger().d(QStringLiteral("MultiServerProvider: All connections cleared"));
  emit changed();
}

void MultiServerProvider::dispose() {
  serverManager_->dispose();
  // Cut after the manager's dispose, so a status event sent during it would still be passed on.
  disconnect(serverManager_, nullptr, this, nullptr);
}
