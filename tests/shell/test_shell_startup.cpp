// The entry routine of the real application module, loaded as the host loads it: its fixed
// order, the stored settings it applies (the interface language, debug logging, the download
// folder), the image cache limit, the shader licences, and the root it starts last.
#include "i18n/locale_settings.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/first_screen_preload.h"
#include "main/main_app_state.h"
#include "main/renderer_warm_up.h"
#include "services/download_storage_service.h"
#include "services/fullscreen_state_manager.h"
#include "next_frame.h"
#include "services/gamepad_service.h"
#include "services/preferences_store.h"
#include "utils/app_logger.h"
#include "utils/image_cache.h"
#include "utils/license_registry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestShellStartup : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void stepsRunInOrderAndApplyTheStoredSettings();

 private:
  QString customFolder_;
};

void TestShellStartup::initTestCase() {
  // What an earlier run stored, written before the store is first read.
  customFolder_ = QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).filePath("media/downloads");
  QSettings ini(PreferencesStore::defaultPath(), QSettings::IniFormat);
  ini.setValue("app_locale", "de");
  ini.setValue("enable_debug_logging", "true");
  ini.setValue("custom_download_path", customFolder_);
  ini.setValue("custom_download_path_type", "file");
  ini.sync();
  QCOMPARE(ini.status(), QSettings::NoError);
}

void TestShellStartup::stepsRunInOrderAndApplyTheStoredSettings() {
  AppStartup& startup = AppStartup::instance();
  using Step = AppStartup::Step;
  QList<Step> steps;
  bool rootBeforeStores = false;
  connect(&startup, &AppStartup::stepReached, this, [&](Step step) {
    steps.append(step);
    if (step != Step::rootStarted && MainAppState::exists()) rootBeforeStores = true;
    if (step == Step::settingsLoaded) {
      // Nothing else is up yet.
      QVERIFY(!DownloadStorageService::instance().isInitialized());
    }
    if (step == Step::loggerLevelSet) QCOMPARE(loggerMinimumLevel(), LogLevel::debug);
    // The game controllers wait for the first screen after the splash.
    if (step == Step::servicesStarted) QVERIFY(!GamepadService::instance().isListening());
  });

  // A game controller is plugged in (a joystick node in folders of the test's own).
  QTemporaryDir devices;
  QFile pad(devices.filePath("js0"));
  QVERIFY(pad.open(QIODevice::WriteOnly));
  GamepadService::instance().presence().setFolders(devices.path(), devices.path());

  QQuickView view;
  view.engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  QQmlComponent component(view.engine());
  component.setData("import Orbel\nMain {}\n", QUrl::fromLocalFile(QStringLiteral(ORBEL_BIN_DIR "/data/main.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  QVERIFY2(root, qPrintable(component.errorString()));
  view.setContent(QUrl(), &component, root);
  // The renderer's warm-up draws once, after the first frame (so that frame is not slowed).
  auto* warmUp = root->findChild<RendererWarmUp*>(QStringLiteral("rendererWarmUp"));
  QVERIFY(warmUp);
  std::atomic<int> framesSwapped = 0;
  connect(&view, &QQuickWindow::frameSwapped, this, [&framesSwapped] { ++framesSwapped; }, Qt::DirectConnection);
  QList<std::pair<bool, int>> warmUpChanges;  // drawing, frames swapped by then
  connect(warmUp, &RendererWarmUp::drawingChanged, this,
          [&] { warmUpChanges.append({warmUp->drawing(), framesSwapped.load()}); });
  view.resize(1280, 720);
  view.show();

  // The root view was made before it was placed in the window: its first frame still counts.
  QTRY_VERIFY(startup.firstFrameShown());
  QTRY_VERIFY(startup.rootStarted());
  const QList<Step> expected{Step::pointerGuard,      Step::settingsLoaded,     Step::localeRequested,
                             Step::imageCacheSet,     Step::storesLoaded,       Step::loggerLevelSet,
                             Step::downloadFoldersSet, Step::servicesStarted,   Step::licensesRegistered,
                             Step::rootStarted};
  QCOMPARE(steps, expected);
  QVERIFY(!rootBeforeStores);
  QVERIFY(MainAppState::exists());

  // The stored settings are in force.
  QTRY_COMPARE(LocaleSettings::instance().currentLocale(), AppLocale::de);
  QCOMPARE(loggerMinimumLevel(), LogLevel::debug);
  QCOMPARE(DownloadStorageService::instance().customPath(), std::optional<QString>(customFolder_));
  QCOMPARE(ImageCache::instance().maximumSizeBytes(), 209715200);
  QVERIFY(AppStartup::isPointerGuardInstalled());
  QVERIFY(FullscreenStateManager::instance().isMonitoring());
  QStringList licences;
  for (const LicenseEntry& entry : LicenseRegistry::licenses()) licences << entry.packages;
  QVERIFY(licences.contains(QStringLiteral("Anime4K")));
  QVERIFY(licences.contains(QStringLiteral("NVIDIA Image Scaling (NVScaler)")));

  // The root view now shows the application with the first screen on the navigator.
  QTRY_VERIFY(root->findChild<QQuickItem*>(QStringLiteral("navigatorStack")));
  QVERIFY(view.engine()->imageProvider(QStringLiteral("orbel")));
  // Nothing is stored: the sign-in screen comes, and then the game controllers are opened.
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/auth"));
  QTRY_VERIFY(GamepadService::instance().isListening());
  // The warm-up drew after the first frame and is gone, with what it made.
  QTRY_COMPARE(warmUpChanges.size(), 2);
  QVERIFY(warmUpChanges[0].first && warmUpChanges[0].second >= 1);
  QVERIFY(!warmUpChanges[1].first);
  QCOMPARE(warmUp->childItems().size(), 1);  // its loader, empty
  QVERIFY(!warmUp->childItems().first()->property("item").value<QObject*>());

  // The views compiled ahead of the first frame are the module's own and compile (a view moved
  // or renamed would only cost the head start, silently).
  QVERIFY(!first_screen_preload::views().isEmpty());
  for (const QUrl& url : first_screen_preload::views()) {
    QQmlComponent ahead(view.engine(), url);
    QVERIFY2(ahead.isReady(), qPrintable(url.toString() + ": " + ahead.errorString()));
  }

  // Running it again starts nothing a second time.
  startup.run(root);
  QVERIFY(nextFrame(&view));
  QCOMPARE(steps.size(), expected.size());
}

QTEST_MAIN(TestShellStartup)
#include "test_shell_startup.moc"
