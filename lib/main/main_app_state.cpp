/*
 * Builds the services that live as long as the application and hands out the providers that sit on
 * them. start() makes the single root object, whose initState() constructs the services in
 * dependency order, adds the database step to the shutdown and registers the routes. The providers
 * come later: each accessor creates its provider on the first request, with the root as parent,
 * and returns the same one afterwards. Some accessors pull in others, so asking for the offline
 * watch provider also brings up the sync wiring, the offline mode, the multi-server and the
 * download providers. start() has to run before instance().
 */
#include "main/main_app_state.h"

#include "database/app_database.h"
#include "focus/input_mode_tracker.h"
#include "main/app_navigator.h"
#include "main/app_shutdown.h"
#include "main/route_names.h"
#include "screens/settings/settings_routes.h"
#include "providers/download_provider.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/server_state_provider.h"
#include "providers/offline_mode_provider.h"
#include "providers/offline_watch_provider.h"
#include "providers/playback_state_provider.h"
#include "providers/settings_provider.h"
#include "providers/shader_provider.h"
#include "providers/theme_provider.h"
#include "providers/user_profile_provider.h"
#include "services/data_aggregation_service.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_api_cache.h"
#include "i18n/translations.h"
#include "utils/snackbar_helper.h"
#include "watch_together/watch_together_provider.h"

#include <QGuiApplication>

namespace {
// Set by start() and cleared by the destructor; nothing in these functions deletes the object it
// points to.
MainAppState* root = nullptr;
}  // namespace

// One setting for every account-service client of the process (sign-in, profiles, registry).
void MainAppState::setAccountEndpoints(PlexAuthEndpoints value) { PlexAuthEndpoints::setDefaults(std::move(value)); }
PlexAuthEndpoints MainAppState::accountEndpoints() { return PlexAuthEndpoints::defaults(); }

// The pointer is set before initState() runs, so code reached from there can already use
// instance(). AppStartup calls this as its last step, when the download folders that the download
// manager relies on have been initialised. A second call changes nothing and returns the same
// root.
MainAppState& MainAppState::start() {
  if (!root) {
    root = new MainAppState();
    root->initState();
  }
  return *root;
}

bool MainAppState::exists() { return root != nullptr; }

MainAppState& MainAppState::instance() {
  // A precondition, not a fallback: Q_ASSERT is compiled out of release builds, so callers that
  // may run before start() should ask exists() first.
  Q_ASSERT(root);
  return *root;
}

MainAppState::MainAppState() = default;

// Clears the pointer only when it names this object; exists() then turns false and a later start()
// builds a new root.
MainAppState::~MainAppState() {
  if (root == this) root = nullptr;
}

void MainAppState::initState() {
  // 1. Lifecycle changes of the application.
  if (qGuiApp)
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MainAppState::didChangeAppLifecycleState);
  // 2, 3.
  serverManager_ = std::make_unique<MultiServerManager>();
  // Borrows the manager by raw pointer, so serverManager_ must be built first.
  aggregationService_ = std::make_unique<DataAggregationService>(serverManager_.get());
  // 4. The database file opens on its first query.
  appDatabase_ = std::make_unique<AppDatabase>();
  // 5. The one response cache, before anything that needs it.
  PlexApiCache::initialize(*appDatabase_);
  // The close waits for answers still being stored (a download's metadata, an offline mark).
  AppShutdown::instance().addStep(
      this, QStringLiteral("database writes"),
      []() -> QCoro::Task<> {
        // Looked up when the step runs, not when it is added. Without a cache the step ends at
        // once and runSteps() moves on without a wait. Although this step is added before the
        // others made through the root, its storage stage sorts it behind the work steps, so
        // writes they start can still be waited for.
        if (!PlexApiCache::isInitialized()) co_return;
        auto settling = PlexApiCache::instance().writesSettled();
        co_await settling;
      },
      AppShutdown::Stage::storage);
  // 6.
  downloadManager_ = std::make_unique<DownloadManagerService>(*appDatabase_, DownloadStorageService::instance());
  // 7.
  offlineWatchSyncService_ = std::make_unique<OfflineWatchSyncService>(*appDatabase_, *serverManager_);

  inputModeTracker_ = new InputModeTracker(this);
  AppNavigator& nav = AppNavigator::instance();
  // OrientationAwareSetup and AuthScreen are also listed by file in first_screen_preload::views();
  // a view renamed here must be renamed there too. Routes are registered before AppStartup reports
  // rootStarted, so the first route has its type by the time the application is shown.
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("OrientationAwareSetup"));
  nav.registerRoute(QStringLiteral("/auth"), QStringLiteral("AuthScreen"));
  nav.registerRoute(QStringLiteral("/main"), QStringLiteral("MainScreen"));
  nav.registerRoute(QStringLiteral("/profiles"), QStringLiteral("ProfileSwitchScreen"));
  // Shown once their views exist; the names are shared by every screen that opens them.
  nav.registerRoute(Routes::kMediaDetail, QStringLiteral("MediaDetailScreen"));
  nav.registerRoute(Routes::kSeasonDetail, QStringLiteral("SeasonDetailScreen"));
  nav.registerRoute(Routes::kCollectionDetail, QStringLiteral("CollectionDetailScreen"));
  nav.registerRoute(Routes::kPlaylistDetail, QStringLiteral("PlaylistDetailScreen"));
  nav.registerRoute(Routes::kHubDetail, QStringLiteral("HubDetailScreen"));
  nav.registerRoute(Routes::kVideoPlayer, QStringLiteral("VideoPlayerScreen"));
  nav.registerRoute(Routes::kWatchTogether, QStringLiteral("WatchTogetherScreen"));
  SettingsRoutes::registerRoutes(nav);
}

// Only the return to the active state counts. The member is used directly, so a resume reaches the
// sync service even when offlineWatchSyncServiceHolder() has not wired it yet.
void MainAppState::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) return;
  offlineWatchSyncService_->onAppResumed();
}

MultiServerProvider* MainAppState::multiServerProvider() {
  if (!multiServerProvider_)
    multiServerProvider_ = new MultiServerProvider(serverManager_.get(), aggregationService_.get(), this);
  return multiServerProvider_;
}

ServerStateProvider* MainAppState::serverStateProvider() {
  if (!serverStateProvider_) serverStateProvider_ = new ServerStateProvider(this);
  return serverStateProvider_;
}

OfflineModeProvider* MainAppState::offlineModeProvider() {
  if (!offlineModeProvider_) {
    // Derived from the multi-server holder: offered again whenever it notifies, when the one
    // holder is initialised again (which acts only the first time).
    MultiServerProvider* servers = multiServerProvider();
    offlineModeProvider_ = new OfflineModeProvider(*serverManager_, this);
    offlineModeProvider_->initialize();
    // The provider is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    connect(servers, &MultiServerProvider::changed, offlineModeProvider_,
            [holder = offlineModeProvider_] { holder->initialize(); });
  }
  return offlineModeProvider_;
}

// The service exists since initState(); the first call here only wires it to the providers. The
// flag is set before they are requested, so a nested call would return the service instead of
// connecting everything twice.
OfflineWatchSyncService* MainAppState::offlineWatchSyncServiceHolder() {
  if (!offlineWatchSyncWired_) {
    offlineWatchSyncWired_ = true;
    OfflineModeProvider* offlineMode = offlineModeProvider();
    DownloadProvider* downloads = downloadProvider();
    // Set before the monitoring starts, so a refresh that the monitoring sets off already finds
    // its callback.
    offlineWatchSyncService_->setOnWatchStatesRefreshed([downloads] { downloads->refreshMetadataFromCache(); });
    offlineWatchSyncService_->startConnectivityMonitoring(offlineMode);
    // What the sync could not send is told on the page shown, whichever it is.
    connect(offlineWatchSyncService_.get(), &OfflineWatchSyncService::signInRejected, this,
            [](const QString& server, int waiting) {
              showErrorSnackBar(AppNavigator::instance().currentPage(),
                                t().messages().offlineSyncSignInRejected(server, waiting));
            });
    connect(offlineWatchSyncService_.get(), &OfflineWatchSyncService::actionsNotSent, this,
            [](const QString& server, int count) {
              // The text takes the count first, the reverse of the signal: ("Home", 3) becomes
              // offlineSyncNotSent(3, "Home").
              showErrorSnackBar(AppNavigator::instance().currentPage(), t().messages().offlineSyncNotSent(count, server));
            });
  }
  return offlineWatchSyncService_.get();
}

OfflineWatchProvider* MainAppState::offlineWatchProvider() {
  if (!offlineWatchProvider_) {
    // Goes through the holder rather than the member, so the sync is wired before the provider
    // uses it.
    OfflineWatchSyncService* sync = offlineWatchSyncServiceHolder();
    offlineWatchProvider_ = new OfflineWatchProvider(*downloadProvider(), *sync, this);
  }
  return offlineWatchProvider_;
}

DownloadProvider* MainAppState::downloadProvider() {
  if (!downloadProvider_) downloadProvider_ = new DownloadProvider(*downloadManager_, this);
  return downloadProvider_;
}

// This provider and those below are handed none of the services built in initState().
UserProfileProvider* MainAppState::userProfileProvider() {
  if (!userProfileProvider_) userProfileProvider_ = new UserProfileProvider(this);
  return userProfileProvider_;
}

ThemeProvider* MainAppState::themeProvider() {
  if (!themeProvider_) themeProvider_ = new ThemeProvider(nullptr, this);
  return themeProvider_;
}

SettingsProvider* MainAppState::settingsProvider() {
  if (!settingsProvider_) settingsProvider_ = new SettingsProvider(this);
  return settingsProvider_;
}

HiddenLibrariesProvider* MainAppState::hiddenLibrariesProvider() {
  if (!hiddenLibrariesProvider_) hiddenLibrariesProvider_ = new HiddenLibrariesProvider(nullptr, this);
  return hiddenLibrariesProvider_;
}

LibrariesProvider* MainAppState::librariesProvider() {
  if (!librariesProvider_) librariesProvider_ = new LibrariesProvider(nullptr, this);
  return librariesProvider_;
}

PlaybackStateProvider* MainAppState::playbackStateProvider() {
  if (!playbackStateProvider_) playbackStateProvider_ = new PlaybackStateProvider(this);
  return playbackStateProvider_;
}

namespace {
// The pointer is a by-value parameter, so the coroutine keeps its own copy while suspended,
// whatever becomes of the lambda that called it. A provider already destroyed makes the step end
// at once.
QCoro::Task<> leaveWatchTogether(QPointer<WatchTogetherProvider> provider) {
  if (provider) co_await provider->leaveSession();
}
}  // namespace

WatchTogetherProvider* MainAppState::watchTogetherProvider() {
  if (!watchTogetherProvider_) {
    watchTogetherProvider_ = new WatchTogetherProvider(this);
    // Closing the program leaves its session in order: the others hear this peer leave at once
    // (a host's guests are told it left, rather than waiting out its reconnect attempts), and
    // no socket or wait of the session is left behind when the program ends.
    QPointer<WatchTogetherProvider> provider = watchTogetherProvider_;
    // Owned by the provider, so the step is skipped once that is gone, and a run that never asks
    // for the provider has no such step. It keeps the default work stage and therefore runs before
    // the database writes are awaited.
    AppShutdown::instance().addStep(watchTogetherProvider_, QStringLiteral("watch together"),
                                    [provider] { return leaveWatchTogether(provider); });
  }
  return watchTogetherProvider_;
}

ShaderProvider* MainAppState::shaderProvider() {
  if (!shaderProvider_) shaderProvider_ = new ShaderProvider(this);
  return shaderProvider_;
}
