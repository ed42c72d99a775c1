/*
 * Coroutines that store an account's server list and connect it through the library and server
 * holders. Holders given by the caller win; the application's root fills in the missing ones.
 */
#include "screens/auth_screen_servers.h"

#include "main/main_app_state.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_client.h"
#include "services/server_registry.h"

#include <stdexcept>

QCoro::Task<> saveAccountServers(StorageService* storage, QList<PlexServer> servers) {
  // The registry lives in the coroutine frame, so it outlasts the wait for the save.
  ServerRegistry registry(storage);
  auto saving = registry.saveServers(std::move(servers));
  co_await saving;
}

QCoro::Task<ConnectionResult> connectAccountServers(QString clientIdentifier, QList<PlexServer> servers,
                                                    SignInHolders holders) {
  const bool rootUp = MainAppState::exists();
  // Each holder is filled in separately, so a caller may replace just one; without a root both
  // must be given.
  if (!holders.multiServer && rootUp) holders.multiServer = MainAppState::instance().multiServerProvider();
  if (!holders.libraries && rootUp) holders.libraries = MainAppState::instance().librariesProvider();
  if (!holders.multiServer || !holders.libraries) throw std::runtime_error("The server holders are not available");

  // Stays empty without a root, as there is then no sync service to tell.
  std::function<void()> serversConnected;
  if (rootUp) {
    // The holder: reading it wires the sync to the offline-mode holder.
    OfflineWatchSyncService* sync = MainAppState::instance().offlineWatchSyncServiceHolder();
    serversConnected = [sync] { sync->onServersConnected(); };
  }
  auto connecting = ServerConnectionOrchestrator::connectAndInitialize(
      std::move(clientIdentifier), holders.libraries, holders.multiServer, std::move(servers), serversConnected);
  const ConnectionResult result = co_await connecting;
  co_return result;
}
