// Closing the main window: the close is held back while the shutdown steps run in order (a
// "stopped" progress report still on its way to a loopback server, a settings write), then the
// event loop ends with code 0 and the window really closes.
#include "database/app_database.h"
#include "main/app_shutdown.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/preferences_store.h"

#include "fake_plex_server.h"

#include <QGuiApplication>
#include <nlohmann/json.hpp>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using testing_support::FakePlexServer;

// Shows `window`, hands its close to the shutdown steps, closes it and runs the event loop until
// the steps let the program end, which must be with code 0.
void closeGuardedWindow(QWindow& window, QObject& owner) {
  window.resize(200, 100);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  AppShutdown::instance().guardWindowClose(&window, &owner);
  QTimer::singleShot(0, &window, &QWindow::close);
  QCOMPARE(QGuiApplication::exec(), 0);
}

class TestShutdown : public QObject {
  Q_OBJECT

 private slots:
  void closeCompletesPendingWorkThenExitsZero() {
    QTemporaryDir dir;
    AppDatabase database(dir.path(), dir.path());
    PlexApiCache::initialize(database);
    FakePlexServer server{QStringLiteral("tok")};
    QVERIFY(server.start());
    server.http().setDelay(std::chrono::milliseconds(300));  // the report is still on its way at the close
    PlexConfig config;
    config.baseUrl = server.baseUrl();
    config.token = QStringLiteral("tok");
    config.clientIdentifier = QStringLiteral("client-1");
    auto client = std::make_shared<PlexClient>(config, nullptr, QStringList{}, "srv", "Server");
    auto prefs = std::make_unique<PreferencesStore>(dir.filePath("preferences.ini"));

    QObject owner;
    QStringList order;
    AppShutdown& shutdown = AppShutdown::instance();
    shutdown.addStep(&owner, "progress", [&]() -> QCoro::Task<> {
      co_await client->updateProgress("101", 5000, "stopped");
      order << "progress";
    });
    shutdown.addStep(&owner, "failing", []() -> QCoro::Task<> {
      throw std::runtime_error("broken");
      co_return;
    });
    shutdown.addStep(&owner, "settings", [&]() -> QCoro::Task<> {
      co_await prefs->setString("volume", "42");
      order << "settings";
    });

    QWindow window;
    closeGuardedWindow(window, owner);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(order, (QStringList{"progress", "settings"}));  // a failing step does not stop the rest
    const auto reports = server.requestsTo("/:/timeline");
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.first().target.contains("state=stopped"));
    QCOMPARE(PreferencesStore(dir.filePath("preferences.ini")).getString("volume"), std::optional<QString>("42"));
    QVERIFY(!window.isVisible());  // really closed at the end
    shutdown.removeSteps(&owner);
    shutdown.guardWindowClose(nullptr, nullptr);
  }

  // An answer the player's last step starts storing (its offline mark) is in the database after
  // the close: the storage step, though added first, runs after the others and waits for it.
  void storageStepsRunLastAndWaitForDatabaseWrites() {
    QTemporaryDir dir;
    AppDatabase database(dir.path(), dir.path());
    PlexApiCache& cache = PlexApiCache::initialize(database);
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 20000; ++i) items.push_back({{"ratingKey", std::to_string(i)}, {"title", "Episode"}});
    const nlohmann::json answer = {{"MediaContainer", {{"Metadata", items}}}};

    QObject owner;
    QStringList order;
    AppShutdown& shutdown = AppShutdown::instance();
    shutdown.addStep(
        &owner, "database writes",
        [&]() -> QCoro::Task<> {
          auto settling = cache.writesSettled();
          co_await settling;
          order << "database writes";
        },
        AppShutdown::Stage::storage);
    shutdown.addStep(&owner, "player", [&]() -> QCoro::Task<> {
      cache.put("srv", "/library/metadata/7", answer);  // not awaited: it goes on by itself
      order << "player";
      co_return;
    });

    QWindow window;
    closeGuardedWindow(window, owner);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(order, (QStringList{"player", "database writes"}));
    const auto rows = database.query("SELECT length(data) FROM api_cache WHERE cache_key = ?",
                                     {PlexApiCache::buildKey("srv", "/library/metadata/7")});
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().first().toInt() > 20000);
    shutdown.removeSteps(&owner);
    shutdown.guardWindowClose(nullptr, nullptr);
  }
};

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
