#include "screens/main_screen.h"

#include "focus/back_key.h"
#include "main/app_shutdown.h"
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
#include "mixins/screen_capabilities.h"
#include "main/route_names.h"
#include "services/server_registry.h"
#include "utils/app_logger.h"
#include "utils/platform_detector.h"
#include "watch_together/watch_together_provider.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace {
// The main screen whose watch-together hooks are in place: a screen going away takes its hooks
// with it only while they are still its own (a newer screen's stay).
QPointer<MainScreenState>& watchTogetherHooksOwner() {
  static QPointer<MainScreenState> owner;
  return owner;
}
}  // namespace

MainScreenState::MainScreenState(QObject* parent)
    : QObject(parent), usesSideNavigation_(PlatformDetector::shouldUseSideNavigation()) {
  tabs_.screenFor = [this](NavigationTabId id) -> QObject* { return screens_.value(id); };
  if (!MainAppState::exists()) return;
  MainAppState& root = MainAppState::instance();
  MultiServerProvider* servers = root.multiServerProvider();
  hadServerConnection_ = servers->onlineServerCount() > 0;
  connect(servers, &MultiServerProvider::changed, this, &MainScreenState::changed);
  connect(servers, &MultiServerProvider::changed, this, &MainScreenState::handleServerStatusChanged);
  connect(root.offlineModeProvider(), &OfflineModeProvider::changed, this, &MainScreenState::followOfflineMode);
}

MainScreenState::~MainScreenState() {
  // The close guard follows its owner by pointer: a newer main screen's guard stays.
  routeObserver().unsubscribe(this);
  if (watchTogetherHooksOwner() == this && MainAppState::exists()) {
    if (WatchTogetherProvider* provider = MainAppState::instance().watchTogetherProvider()) {
      provider->onMediaSwitched = nullptr;
      provider->onHostExitedPlayer = nullptr;
    }
  }
}

void MainScreenState::componentComplete() {
  // The page is on the navigator once its creation has returned.
  QTimer::singleShot(0, this, [this] {
    mount_.take(this);
    complete_ = true;
    if (PageRoute* route = AppNavigator::instance().routeFor(this)) routeObserver().subscribe(this, route);
    if (!tabs_.isOfflineMode() && MainAppState::exists()) {
      setupWatchTogetherCallback();
      setUpProfiles();
    }
    // The delay is a timer of the screen's: a program closed before it ends leaves no check
    // waiting on it (a coroutine suspended at the exit is never freed).
    QTimer::singleShot(kUpdateCheckDelayMs, this, [this] { checkForUpdatesOnStartup(this); });
  });
}

void MainScreenState::setUsesSideNavigation(bool value) {
  if (usesSideNavigation_ == value) return;
  usesSideNavigation_ = value;
  emit changed();
}

void MainScreenState::setupWatchTogetherCallback() {
  WatchTogetherProvider* provider = MainAppState::instance().watchTogetherProvider();
  if (!provider) {
    appLogger().w(QStringLiteral("Could not set up Watch Together callback"),
                  QStringLiteral("no watch-together holder"));
    return;
  }
  QPointer<MainScreenState> self(this);
  watchTogetherHooksOwner() = this;
  provider->onMediaSwitched = [self](const QString& ratingKey, const QString& serverId, const QString& title) {
    appLogger().d(QStringLiteral("WatchTogether: Media switch received - navigating to ") + title);
    navigateToWatchTogetherMedia(self, ratingKey, serverId);
  };
  provider->onHostExitedPlayer = [self] {
    appLogger().d(QStringLiteral("WatchTogether: Host exited player - exiting player for guest"));
    if (self) self->hostExitedPlayer();
  };
}

QCoro::Task<> MainScreenState::navigateToWatchTogetherMedia(QPointer<MainScreenState> screen, QString ratingKey,
                                                            QString serverId) {
  if (!screen || !screen->mounted()) co_return;
  try {
    std::shared_ptr<PlexClient> client =
        MainAppState::instance().multiServerProvider()->getClientForServer(serverId);
    if (!client) {
      appLogger().w(QStringLiteral("WatchTogether: Server %1 not available").arg(serverId));
      co_return;
    }
    auto fetching = client->getMetadataWithImages(ratingKey);
    const std::optional<PlexMetadata> item = co_await fetching;
    if (!item || !screen || !screen->mounted()) co_return;
    AppNavigator::instance().pushNamed(Routes::kVideoPlayer,
                                       {{QStringLiteral("metadata"), QVariant::fromValue(*item)},
                                        {QStringLiteral("selectedMediaIndex"), 0},
                                        {QStringLiteral("isOffline"), false}});
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("WatchTogether: Failed to navigate to media"), QString::fromUtf8(e.what()));
  }
}

void MainScreenState::hostExitedPlayer() {
  if (!mounted()) return;
  AppNavigator& navigator = AppNavigator::instance();
  if (navigator.currentRouteName() == Routes::kVideoPlayer && navigator.canPop()) navigator.pop();
}

QCoro::Task<> MainScreenState::checkForUpdatesOnStartup(QPointer<MainScreenState> screen) {
  if (!screen || !screen->mounted()) co_return;
  try {
    auto checking = UpdateService::checkForUpdatesOnStartup();
    co_await checking;  // never an update here: nothing to show
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Error checking for updates"), QString::fromUtf8(e.what()));
  }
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
    // The passage lasts until the shell is online again (the return is announced after the
    // reconnection has finished), or it ends below when it never went offline.
    if (screen) screen->switchingUser_ = true;
    auto reconnecting = multiServer->reconnectWithServers(std::move(servers), storage->getClientIdentifier());
    int connected = 0;
    try {
      connected = co_await reconnecting;
    } catch (...) {
      if (screen && !screen->isOfflineMode()) screen->switchingUser_ = false;
      throw;
    }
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

  if (!screen) co_return;
  if (!screen->isOfflineMode()) screen->switchingUser_ = false;
  for (NavigationTabId id : {NavigationTabId::discover, NavigationTabId::libraries, NavigationTabId::search})
    withCapability<FullRefreshable>(screen->tabScreen(id), [](auto& s) { s.fullRefresh(); });
}

void MainScreenState::followOfflineMode() {
  MainAppState& root = MainAppState::instance();
  if (root.offlineModeProvider()->isOffline()) {
    applyOfflineMode(true);
    return;
  }
  // Online again: the first online server's client, when the shell has none.
  if (!client_) {
    const ServerClientMap online = root.serverManager().onlineClients();
    if (online.isEmpty()) return;
    heldClient_ = online.entries().first().second;
    client_ = heldClient_.get();
  }
  const bool cameOnline = tabs_.isOfflineMode();
  applyOfflineMode(false);
  if (cameOnline && complete_) setUpProfiles();
}

void MainScreenState::applyOfflineMode(bool offline) {
  if (!tabs_.handleOfflineStatusChanged(offline)) return;
  // The screens of the old mode go with their views.
  screens_.clear();
  emit changed();
  // A loss or return of the connection changes the tabs under the user: the focus goes to the
  // rail's remembered entry (else Home) wherever it was, and `isSidebarFocused` keeps its value,
  // so a back key from there first settles the focus on the rail. A switch of home user passes
  // through offline and back; its next keys belong to the home, so there the focus stays on its
  // side.
  const bool userSwitch = switchingUser_;
  if (!offline) switchingUser_ = false;
  QTimer::singleShot(0, this, [this, userSwitch] {
    if (usesSideNavigation_ && (!userSwitch || isSidebarFocused_))
      emit railFocusRequested();
    else
      focusContent();
  });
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
  // Before the view is complete this is the mode it starts in; later, a switch.
  if (!complete_) {
    if (offline == tabs_.isOfflineMode()) return;
    tabs_ = MainScreenTabs(offline);
    tabs_.screenFor = [this](NavigationTabId id) -> QObject* { return screens_.value(id); };
    emit changed();
    return;
  }
  applyOfflineMode(offline);
}

QString MainScreenState::serverName() const { return client_ ? client_->serverName() : QString(); }

QVariantList MainScreenState::tabs() const {
  QVariantList list;
  for (const NavigationTab& tab : NavigationTab::getVisibleTabs(tabs_.isOfflineMode()))
    list.append(QVariantMap{{QStringLiteral("id"), navigationTabIdName(tab.id)},
                            {QStringLiteral("label"), tab.getLabel()},
                            {QStringLiteral("icon"), int(tab.icon)}});
  return list;
}

QVariantList MainScreenState::tabSlots() const {
  QVariantList list;
  for (const NavigationTab& tab : NavigationTab::all()) {
    const int index = NavigationTab::indexFor(tab.id, tabs_.isOfflineMode());
    list.append(QVariantMap{{QStringLiteral("id"), navigationTabIdName(tab.id)},
                            {QStringLiteral("index"), index},
                            {QStringLiteral("visited"), index >= 0 && tabs_.visitedTabs().contains(index)}});
  }
  return list;
}

QString MainScreenState::currentTabId() const { return navigationTabIdName(tabs_.currentTabId()); }

void MainScreenState::selectTab(int index) {
  if (index < 0 || index >= NavigationTab::getVisibleTabs(tabs_.isOfflineMode()).size()) return;
  tabs_.selectTab(index);
  emit changed();
}

void MainScreenState::selectLibrary(const QString& key) {
  tabs_.selectLibrary(key);
  emit changed();
}

void MainScreenState::setTabScreen(const QString& tabId, QObject* screen) {
  const std::optional<NavigationTabId> id = navigationTabIdFromName(tabId);
  if (!id) return;
  if (screen)
    screens_.insert(*id, screen);
  else
    screens_.remove(*id);
  // A library picked in the rail before the Libraries tab was first built is shown once it is.
  if (screen && *id == NavigationTabId::libraries && !tabs_.selectedLibraryKey().isEmpty())
    withCapability<LibraryLoadable>(screen, [&](auto& s) { s.loadLibraryByKey(tabs_.selectedLibraryKey()); });
}

void MainScreenState::focusSidebar() {
  // The bottom-bar layout has no rail: a tab's "to the side" request leaves focus where it is.
  if (!usesSideNavigation_) return;
  isSidebarFocused_ = true;
  emit changed();
  emit railFocusRequested();
}

void MainScreenState::focusContent() {
  isSidebarFocused_ = false;
  emit changed();
  emit contentFocusRequested();
  QTimer::singleShot(0, this, [this] { tabs_.afterFocusContent(); });
}

bool MainScreenState::handleKey(int key, bool released, bool autoRepeat) {
  if (!usesSideNavigation_) return false;
  const KeyEventKind kind = released ? KeyEventKind::up : autoRepeat ? KeyEventKind::repeat : KeyEventKind::down;
  return handleBackKeyAction(key, kind, [this] {
           if (isSidebarFocused_)
             emit closeRequested();
           else
             focusSidebar();
         }) == KeyEventResult::handled;
}

QString MainScreenState::bannerText() const { return isReconnecting_ ? kReconnecting : kConnectionLost; }

void MainScreenState::handleServerStatusChanged() {
  if (!MainAppState::exists()) return;
  const int count = MainAppState::instance().multiServerProvider()->onlineServerCount();
  if (count > 0) {
    hadServerConnection_ = true;
    if (showConnectionBanner_ && mounted()) {
      showConnectionBanner_ = false;
      isReconnecting_ = false;
      emit changed();
    }
  } else if (hadServerConnection_ && !tabs_.isOfflineMode() && mounted() && !showConnectionBanner_) {
    showConnectionBanner_ = true;
    emit changed();
  }
}

void MainScreenState::attemptReconnect() {
  if (isReconnecting_) return;
  reconnect();
}

QCoro::Task<> MainScreenState::reconnect() {
  QPointer<MainScreenState> self(this);
  isReconnecting_ = true;
  emit changed();
  MultiServerProvider* servers = MainAppState::instance().multiServerProvider();
  try {
    co_await servers->checkServerHealth();
    if (!self || !self->mounted()) co_return;
    // Servers that never connected are asked afresh too.
    co_await servers->serverManager()->probeOfflineServers();
    if (!self || !self->mounted()) co_return;
    if (servers->onlineServerCount() > 0) showConnectionBanner_ = false;
    isReconnecting_ = false;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Reconnect attempt failed"), QString::fromUtf8(e.what()));
    if (!self || !self->mounted()) co_return;
    isReconnecting_ = false;
  }
  emit self->changed();
}

void MainScreenState::dismissBanner() {
  showConnectionBanner_ = false;
  emit changed();
}

void MainScreenState::guardWindowClose(QWindow* window) { AppShutdown::instance().guardWindowClose(window, this); }
int MainScreenState::onlineServerCount() const {
  if (!MainAppState::exists()) return client_ ? 1 : 0;
  return MainAppState::instance().multiServerProvider()->onlineServerCount();
}
