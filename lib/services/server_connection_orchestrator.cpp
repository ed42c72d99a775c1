/*
 * Runs the start-up sequence in a fixed order: connect the servers, load the libraries, tell the
 * caller, pick a client. A count below one ends it early with no callback, while a failed library
 * load is only logged and the later steps still run.
 */
#include "services/server_connection_orchestrator.h"

#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"

QCoro::Task<ConnectionResult> ServerConnectionOrchestrator::connectAndInitialize(
    QString clientIdentifier, LibrariesProvider* librariesProvider, MultiServerProvider* multiServerProvider,
    QList<PlexServer> servers, std::function<void()> onServersConnected) {
  appLogger().i(QStringLiteral("Starting server connection for %1 server(s)...").arg(servers.size()));
  MultiServerManager* manager = multiServerProvider->serverManager();
  auto connecting = manager->connectToAllServers(servers, clientIdentifier);
  const int count = co_await connecting;
  if (count < 1) {
    appLogger().w(QStringLiteral("Failed to connect to any servers"));
    co_return ConnectionResult{count, nullptr};
  }
  appLogger().i(QStringLiteral("Successfully connected to %1 servers").arg(count));

  QString failure;
  try {
    librariesProvider->setAggregationService(multiServerProvider->aggregationService());
    auto loading = librariesProvider->loadLibraries();
    co_await loading;
  } catch (const std::exception& e) {
    // Kept as text and not rethrown: the servers are connected, so the caller still gets its count
    // and client.
    failure = QString::fromUtf8(e.what());
  }
  if (!failure.isEmpty()) appLogger().w(QStringLiteral("Failed to load libraries during connection"), failure);

  if (onServersConnected) onServersConnected();
  // Read after the awaits, so it can differ from count: with 2 connected and both lost since, the
  // client is null.
  const ServerClientMap online = manager->onlineClients();
  co_return ConnectionResult{count, online.isEmpty() ? nullptr : online.entries().first().second};
}
