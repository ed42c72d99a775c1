// The application root on its own: the services it creates once, the state holders that come
// into being on their first read (with the holders they derive from), and the return to the
// foreground handed to the offline watch sync.
#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/server_state_provider.h"
#include "providers/offline_mode_provider.h"
#include "providers/offline_watch_provider.h"
#include "providers/theme_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/download_manager_service.h"
#include "services/multi_server_manager.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_api_cache.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

class TestShellRoot : public QObject {
  Q_OBJECT
 private slots:
  // One path, as the process lives it: the root is made once, so what comes into being on a
  // first read can be seen only once per process.
  void fromStartToTheForeground();

 private:
  void servicesOnceAndHoldersOnFirstRead();
  void readingTheSyncServiceFirstBringsItsHolders();
  void returnToTheForegroundSyncsOnlyOnline();
  template <class T>
  int holders() const {
    return int(MainAppState::instance().findChildren<T*>(QString(), Qt::FindDirectChildrenOnly).size());
  }
};

void TestShellRoot::servicesOnceAndHoldersOnFirstRead() {
  QVERIFY(!MainAppState::exists());
  MainAppState& root = MainAppState::start();
  QCOMPARE(&MainAppState::start(), &root);
  // The response cache exists over the root's database before anything needs it.
  QVERIFY(PlexApiCache::isInitialized());
  QCOMPARE(&PlexApiCache::instance().database(), &root.appDatabase());
  // No holder before something reads it.
  QCOMPARE(holders<ThemeProvider>(), 0);
  QCOMPARE(holders<MultiServerProvider>(), 0);
  ThemeProvider* theme = root.themeProvider();
  QCOMPARE(root.themeProvider(), theme);
  QCOMPARE(holders<ThemeProvider>(), 1);
  QCOMPARE(root.librariesProvider(), root.librariesProvider());
  QCOMPARE(holders<LibrariesProvider>(), 1);
  // The server holder wraps the root's one manager and aggregation service.
  QCOMPARE(root.multiServerProvider()->serverManager(), &root.serverManager());
  QCOMPARE(root.multiServerProvider()->aggregationService(), &root.aggregationService());
}

void TestShellRoot::readingTheSyncServiceFirstBringsItsHolders() {
  MainAppState& root = MainAppState::instance();
  QCOMPARE(holders<OfflineModeProvider>(), 0);
  QCOMPARE(holders<DownloadProvider>(), 0);
  OfflineWatchSyncService* sync = root.offlineWatchSyncServiceHolder();
  // The root's own service, not a second one.
  QCOMPARE(sync, &root.offlineWatchSyncService());
  QCOMPARE(holders<OfflineModeProvider>(), 1);
  QVERIFY(root.offlineModeProvider()->isInitialized());
  QCOMPARE(holders<DownloadProvider>(), 1);
  QTRY_VERIFY(root.downloadProvider()->isLoaded());
  QCOMPARE(root.offlineWatchSyncServiceHolder(), sync);
  OfflineWatchProvider* watch = root.offlineWatchProvider();
  QCOMPARE(&watch->downloads(), root.downloadProvider());
  QCOMPARE(holders<OfflineWatchProvider>(), 1);
}

void TestShellRoot::returnToTheForegroundSyncsOnlyOnline() {
  MainAppState& root = MainAppState::instance();
  QSignalSpy started(&root.offlineWatchSyncService(), &OfflineWatchSyncService::syncStarted);
  // No server online: offline, so nothing.
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  root.didChangeAppLifecycleState(Qt::ApplicationActive);
  QCOMPARE(started.count(), 0);
  // A server online (which starts one sync by itself: connectivity restored).
  root.serverManager().updateServerStatus(QStringLiteral("s1"), true);
  QTRY_VERIFY(!root.offlineModeProvider()->isOffline());
  started.clear();
  root.didChangeAppLifecycleState(Qt::ApplicationInactive);
  QCOMPARE(started.count(), 0);
  root.didChangeAppLifecycleState(Qt::ApplicationActive);
  QCOMPARE(started.count(), 1);
}

void TestShellRoot::fromStartToTheForeground() {
  servicesOnceAndHoldersOnFirstRead();
  if (QTest::currentTestFailed()) return;
  readingTheSyncServiceFirstBringsItsHolders();
  if (QTest::currentTestFailed()) return;
  returnToTheForegroundSyncsOnlyOnline();
}

QTEST_MAIN(TestShellRoot)
#include "test_shell_root.moc"
