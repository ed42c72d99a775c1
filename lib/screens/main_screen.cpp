#include "screens/main_screen.h"

#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/offline_mode_provider.h"
#include "providers/playback_state_provider.h"
#include "providers/server_state_provider.h"
#include "providers/user_profile_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_client.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"

#include <QTimer>

MainScreenState::MainScreenState(QObject* parent) : QObject(parent) {
  if (!MainAppState::exists()) return;
  MainAppState& root = MainAppState::instance();
  connect(root.multiServerProvider(), &MultiServerProvider::changed, this, &MainScreenState::changed);
  connect(root.offlineModeProvider(), &OfflineModeProvider::changed, this, &MainScreenState::followOfflineMode);
}

MainScreenState::~MainScreenState() = default;

void MainScreenState::componentComplete() {
  // The page is on the navigator once its creation has returned.
  QTimer::singleShot(0, this, [this] {
    mount_.take(this);
    complete_ = true;
    if (!offline_ && MainAppState::exists()) setUpProfiles();
  });
}

QCoro::Task<> MainScreenState::setUpProfiles() {
  QPointer<MainScreenState> self(this);
  UserProfileProvider* profiles = MainAppState::instance().userProfileProvider();
  auto initializing = profiles->initialize();
  co_await initializing;
  if (!self || !self->mounted()) co_return;
  profiles->setDataInvalidationCallback(
      [self](QList<PlexServer> servers) { return invalidateAllScreens(self, std::move(servers)); });
}

QCoro::Task<> MainScreenState::invalidateAllScreens(QPointer<MainScreenState> screen, QList<PlexServer> servers) {
  appLogger().d(
      QStringLiteral("Invalidating all screen data due to profile switch with %1 servers").arg(servers.size()));
  MainAppState& root = MainAppState::instance();
  MultiServerProvider* multiServer = root.multiServerProvider();
  LibrariesProvider* libraries = root.librariesProvider();
  libraries->clear();

  if (!servers.isEmpty()) {
    auto taking = StorageService::getInstance();
    StorageService* storage = co_await taking;
    const int total = int(servers.size());
    auto reconnecting = multiServer->reconnectWithServers(std::move(servers), storage->getClientIdentifier());
    const int connected = co_await reconnecting;
    appLogger().d(QStringLiteral("Reconnected to %1/%2 servers after profile switch").arg(connected).arg(total));
    if (connected > 0) {
      if (!screen || !screen->mounted()) co_return;
      root.offlineWatchSyncServiceHolder()->onServersConnected();
      libraries->setAggregationService(multiServer->aggregationService());
      auto refreshing = libraries->refresh();
      co_await refreshing;
    }
  }

  root.serverStateProvider()->notifyStateChanged();
  root.hiddenLibrariesProvider()->refresh();  // not awaited
  root.playbackStateProvider()->clearShuffle();
  appLogger().d(QStringLiteral("Cleared all provider states for profile switch"));
}

void MainScreenState::followOfflineMode() {
  MainAppState& root = MainAppState::instance();
  if (root.offlineModeProvider()->isOffline()) {
    setOfflineMode(true);
    return;
  }
  // Online again: the first online server's client, when the shell has none.
  if (!client_) {
    const ServerClientMap online = root.serverManager().onlineClients();
    if (online.isEmpty()) return;
    heldClient_ = online.entries().first().second;
    client_ = heldClient_.get();
  }
  const bool cameOnline = offline_;
  setOfflineMode(false);
  if (cameOnline && complete_) setUpProfiles();
}

QObject* MainScreenState::client() const { return client_; }

void MainScreenState::setClient(QObject* client) {
  client_ = qobject_cast<PlexClient*>(client);
  heldClient_.reset();
  if (client_ && MainAppState::exists()) {
    std::shared_ptr<PlexClient> managed = MainAppState::instance().serverManager().getClient(client_->serverId());
    if (managed.get() == client_) heldClient_ = std::move(managed);
  }
  emit changed();
}

void MainScreenState::setOfflineMode(bool offline) {
  if (offline == offline_) return;
  offline_ = offline;
  currentIndex_ = 0;
  emit changed();
}

QString MainScreenState::serverName() const { return client_ ? client_->serverName() : QString(); }

QStringList MainScreenState::tabIds() const {
  if (offline_) return {QStringLiteral("downloads"), QStringLiteral("settings")};
  return {QStringLiteral("home"), QStringLiteral("libraries"), QStringLiteral("search"), QStringLiteral("downloads"),
          QStringLiteral("settings")};
}

QVariantList MainScreenState::tabs() const {
  QVariantList list;
  for (const QString& id : tabIds()) list.append(QVariantMap{{QStringLiteral("id"), id}});
  return list;
}

void MainScreenState::setCurrentIndex(int index) {
  if (index < 0 || index >= tabIds().size() || index == currentIndex_) return;
  currentIndex_ = index;
  emit changed();
}

QString MainScreenState::currentTabId() const { return tabIds().value(currentIndex_); }

int MainScreenState::onlineServerCount() const {
  if (!MainAppState::exists()) return client_ ? 1 : 0;
  return MainAppState::instance().multiServerProvider()->onlineServerCount();
}
