#pragma once
// The application root: creates once, for the whole process and in a fixed order, the
// long-lived services that belong to no screen, and provides the fourteen shared state holders
// to every view, each created the first time something reads it (from C++ through the getters
// below, from QML as singletons of the same names). It also registers the routes, installs the
// input-mode tracker, and sends the application's return to the foreground to the watch sync.
#include "services/plex_auth_service.h"

#include <QObject>
#include <memory>

class AppDatabase;
class DataAggregationService;
class HiddenLibrariesProvider;
class LibrariesProvider;
class MultiServerProvider;
class ServerStateProvider;
class DownloadManagerService;
class DownloadProvider;
class InputModeTracker;
class MultiServerManager;
class OfflineModeProvider;
class OfflineWatchProvider;
class OfflineWatchSyncService;
class PlaybackStateProvider;
class SettingsProvider;
class ShaderProvider;
class ThemeProvider;
class UserProfileProvider;
class WatchTogetherProvider;

class MainAppState : public QObject {
  Q_OBJECT
 public:
  // Creates the root once (start-up's last step); later calls return the same root.
  static MainAppState& start();
  static bool exists();
  // The root; only valid once started.
  static MainAppState& instance();

  ~MainAppState() override;

  // The account service the first screen refreshes the server list from (tests point it at a
  // loopback fake before start-up).
  static void setAccountEndpoints(PlexAuthEndpoints endpoints);
  static PlexAuthEndpoints accountEndpoints();

  // The services, in the order they are created.
  MultiServerManager& serverManager() const { return *serverManager_; }
  DataAggregationService& aggregationService() const { return *aggregationService_; }
  AppDatabase& appDatabase() const { return *appDatabase_; }
  DownloadManagerService& downloadManager() const { return *downloadManager_; }
  OfflineWatchSyncService& offlineWatchSyncService() const { return *offlineWatchSyncService_; }

  // The state holders, each created on its first read.
  MultiServerProvider* multiServerProvider();
  ServerStateProvider* serverStateProvider();
  OfflineModeProvider* offlineModeProvider();
  DownloadProvider* downloadProvider();
  // The root's sync service as a holder: its first read wires it to the offline-mode and
  // download holders.
  OfflineWatchSyncService* offlineWatchSyncServiceHolder();
  OfflineWatchProvider* offlineWatchProvider();
  UserProfileProvider* userProfileProvider();
  ThemeProvider* themeProvider();
  SettingsProvider* settingsProvider();
  HiddenLibrariesProvider* hiddenLibrariesProvider();
  LibrariesProvider* librariesProvider();
  PlaybackStateProvider* playbackStateProvider();
  WatchTogetherProvider* watchTogetherProvider();
  ShaderProvider* shaderProvider();

  InputModeTracker& inputModeTracker() const { return *inputModeTracker_; }

  // Back in the foreground: the watch sync checks whether to run.
  void didChangeAppLifecycleState(Qt::ApplicationState state);

 private:
  MainAppState();
  void initState();

  std::unique_ptr<MultiServerManager> serverManager_;
  std::unique_ptr<DataAggregationService> aggregationService_;
  std::unique_ptr<AppDatabase> appDatabase_;
  std::unique_ptr<DownloadManagerService> downloadManager_;
  std::unique_ptr<OfflineWatchSyncService> offlineWatchSyncService_;

  MultiServerProvider* multiServerProvider_ = nullptr;
  ServerStateProvider* serverStateProvider_ = nullptr;
  OfflineModeProvider* offlineModeProvider_ = nullptr;
  DownloadProvider* downloadProvider_ = nullptr;
  bool offlineWatchSyncWired_ = false;
  OfflineWatchProvider* offlineWatchProvider_ = nullptr;
  UserProfileProvider* userProfileProvider_ = nullptr;
  ThemeProvider* themeProvider_ = nullptr;
  SettingsProvider* settingsProvider_ = nullptr;
  HiddenLibrariesProvider* hiddenLibrariesProvider_ = nullptr;
  LibrariesProvider* librariesProvider_ = nullptr;
  PlaybackStateProvider* playbackStateProvider_ = nullptr;
  WatchTogetherProvider* watchTogetherProvider_ = nullptr;
  ShaderProvider* shaderProvider_ = nullptr;

  InputModeTracker* inputModeTracker_ = nullptr;
};
