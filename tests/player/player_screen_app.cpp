#include "player_screen_app.h"

#include <QPointer>

#include "host/plugins.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "screens/player/video_player_screen.h"
#include "services/connectivity_monitor.h"
#include "services/server_registry.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "main/video_player_navigation.h"
#include "test_clip.h"
#include "test_time.h"
#include "log_test_util.h"
#include "wait_task.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

namespace player_testing {

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

void PlayerScreenApp::start(const QList<nlohmann::json>& items, const QList<nlohmann::json>& queued) {
  QVERIFY(dir_.isValid());
  clipPath_ = makeTestClip(dir_.path());
  QVERIFY(!clipPath_.isEmpty());
  QFile clipFile(clipPath_);
  QVERIFY(clipFile.open(QIODevice::ReadOnly));
  clip_ = clipFile.readAll();

  QVERIFY(account_.start());
  server_.setToken(QStringLiteral("token-play"));
  QVERIFY(server_.start());
  server_.route("GET", QStringLiteral("/library/sections"),
                FakePlexServer::container({{"Directory", nlohmann::json::array()}}));
  nlohmann::json queue = nlohmann::json::array();
  for (const nlohmann::json& item : items) server_.addItem(item);
  for (const nlohmann::json& item : queued.isEmpty() ? items : queued) queue.push_back(item);
  serveClipParts(server_, clip_);
  server_.route("POST", "/playQueues", FakePlexServer::playQueue(7, queue, 0));
  server_.route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, queue, 0));
  server_.route("PUT", "/library/parts/{id}", HttpResponse::text("", 200));
  server_.route("PUT", "/library/metadata/{id}/prefs", HttpResponse::text("", 200));

  MainAppState::setAccountEndpoints({account_.accountApiBase(), account_.clientsApiBase(), account_.signInPageUrl()});
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  VideoPlayerScreenState::setClockForTesting(&clock_);

  window_ = std::make_unique<host::MainWindow>(nullptr);
  host::registerPlugins(*window_->plugins());
  QVERIFY(window_->loadApplication(QStringLiteral(ORBEL_BIN_DIR "/data")));
  window_->setGeometry(10, 10, 1280, 720);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  window_->requestActivate();
  QTRY_VERIFY_WITH_TIMEOUT(AppStartup::instance().rootStarted(), kWait);

  // A stored account with the fake server; the first screen opens the main screen online.
  StorageService& storage = *wait(StorageService::getInstance());
  wait(storage.savePlexToken(QStringLiteral("account-token")));
  const auto resource = FakeAccountService::serverResource(
      QStringLiteral("Play"), kServerId, QStringLiteral("token-play"),
      nlohmann::json::array(
          {FakeAccountService::connection("http", "127.0.0.1", server_.port(), server_.baseUrl(), true)}));
  account_.setAccountToken(QStringLiteral("account-token"));
  account_.setResources(nlohmann::json::array({resource}));
  ServerRegistry registry(&storage);
  wait(registry.saveServers({PlexServer::fromJson(resource)}));
  AppNavigator::instance().resetTo(AppNavigator::kFirstRoute);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  // The player reads ahead only a second: with its cache on, it reads the small clip to its
  // end at once, and libmpv then stalls on a track switch (the re-read after a switch never
  // starts once the whole stream is cached).
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setMpvConfigEntries({MpvConfigEntry{QStringLiteral("cache"), QStringLiteral("no")}}));
}

void PlayerScreenApp::stop() {
  // Leaving the player makes the home refresh Continue Watching; the program ends only once
  // every such refresh has ended (a coroutine still waiting for an answer at exit is never
  // resumed, and its frames stay behind).
  QTRY_VERIFY_WITH_TIMEOUT(loggedCount(QStringLiteral("Refreshing Continue Watching in background")) <=
                               loggedCount(QStringLiteral("Continue Watching refreshed successfully")) +
                                   loggedCount(QStringLiteral("Failed to refresh Continue Watching")),
                           testing_support::scaledWaitMs(20000));
  VideoPlayerScreenState::setClockForTesting(nullptr);
  AppNavigator::instance().detach();
  // The routes complete in a later turn: what waits for them (the player still open) ends
  // before the program does.
  QCoreApplication::sendPostedEvents();
  window_.reset();
}

QQuickItem* PlayerScreenApp::page() const { return AppNavigator::instance().currentPage(); }

VideoPlayerScreenState* PlayerScreenApp::screen() const {
  QQuickItem* current = page();
  return current ? current->property("controller").value<VideoPlayerScreenState*>() : nullptr;
}

bool PlayerScreenApp::open(const nlohmann::json& item) {
  const PlexMetadata metadata = PlexMetadata::fromJson(item).withServer(kServerId, QStringLiteral("Play"));
  // A player page just left may still be the top page while it animates out: wait for the new one.
  const QPointer<VideoPlayerScreenState> before = screen();
  navigateToVideoPlayer(nullptr, metadata);
  return QTest::qWaitFor(
      [&] {
        VideoPlayerScreenState* s = screen();
        return s && s != before.data() && s->metadata().ratingKey == metadata.ratingKey && s->player() &&
               s->hasFirstFrame();
      },
      testing_support::scaledWaitMs(kWait));
}

}  // namespace player_testing
