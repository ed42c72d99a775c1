// The controls overlay on the real player screen, in the application's window with real
// libmpv, against a fake account service and a fake media server on 127.0.0.1 that streams a
// generated clip with an intro marker: the default hot keys reach the screen's player, the
// skip-intro button shows and the skip-marker key skips, and Escape leaves the player.
#include "host/main_window.h"
#include "host/plugins.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "screens/player/video_player_screen.h"
#include "services/connectivity_monitor.h"
#include "services/server_registry.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "services/video_player_navigation.h"

#include "../player/test_clip.h"
#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "manual_clock.h"
#include "wait_task.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>

using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpResponse;
using namespace std::chrono_literals;

namespace {
constexpr int kWait = 30000;

nlohmann::json episodeJson() {
  auto e = FakePlexServer::episode(QStringLiteral("41"), "20", "10", 1);
  e["title"] = "Pilot";
  e["grandparentTitle"] = "Show";
  e["duration"] = 10000;
  e["viewOffset"] = 3000;
  e["Media"] = nlohmann::json::array({FakePlexServer::media(1041, 2041)});
  e["Media"][0]["duration"] = 10000;
  e["Marker"] = nlohmann::json::array({FakePlexServer::marker(1, "intro", 2000, 9000)});
  return e;
}

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}
}  // namespace

class TestControlsOnScreen : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void hotKeysSkipAndBackOnThePlayerScreen();

 private:
  VideoPlayerScreenState* screen() const {
    QQuickItem* page = AppNavigator::instance().currentPage();
    return page ? page->property("controller").value<VideoPlayerScreenState*>() : nullptr;
  }

  QTemporaryDir dir_;
  FakeAccountService account_;
  FakePlexServer server_;
  std::unique_ptr<host::MainWindow> window_;
  testing_support::ManualClock clock_;
};

void TestControlsOnScreen::initTestCase() {
  QVERIFY(dir_.isValid());
  const QString clipPath = player_testing::makeTestClip(dir_.path());
  QVERIFY(!clipPath.isEmpty());
  QFile clip(clipPath);
  QVERIFY(clip.open(QIODevice::ReadOnly));

  QVERIFY(account_.start());
  QVERIFY(server_.start());
  server_.route("GET", QStringLiteral("/library/sections"), FakePlexServer::container({{"Directory", nlohmann::json::array()}}));
  server_.addItem(episodeJson());
  server_.route("GET", "/library/parts/{id}/file.mkv", HttpResponse{200, clip.readAll(), "video/x-matroska", {}});
  server_.route("POST", "/playQueues", FakePlexServer::playQueue(7, nlohmann::json::array({episodeJson()}), 0));
  server_.route("PUT", "/library/parts/{id}", HttpResponse::text("", 200));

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

  StorageService& storage = *wait(StorageService::getInstance());
  wait(storage.savePlexToken(QStringLiteral("account-token")));
  const auto resource = FakeAccountService::serverResource(
      "Play", "srv-play", "token-play",
      nlohmann::json::array({FakeAccountService::connection("http", "127.0.0.1", server_.port(), server_.baseUrl(), true)}));
  account_.setAccountToken(QStringLiteral("account-token"));
  account_.setResources(nlohmann::json::array({resource}));
  ServerRegistry registry(&storage);
  wait(registry.saveServers({PlexServer::fromJson(resource)}));
  AppNavigator::instance().resetTo(AppNavigator::kFirstRoute);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setVideoPlayerNavigationEnabled(false));
  wait(settings->setAutoSkipIntro(false));
}

void TestControlsOnScreen::cleanupTestCase() {
  VideoPlayerScreenState::setClockForTesting(nullptr);
  AppNavigator::instance().detach();
  // Tearing the application's window down after a player screen has run corrupts the heap
  // (with or without the controls mounted); until that is mended the window stays.
  (void)window_.release();
}

void TestControlsOnScreen::hotKeysSkipAndBackOnThePlayerScreen() {
  const PlexMetadata item =
      PlexMetadata::fromJson(episodeJson()).withServer(QStringLiteral("srv-play"), QStringLiteral("Play"));
  navigateToVideoPlayer(nullptr, item);
  QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->player(), kWait);
  VideoPlayerScreenState* state = screen();
  Player* player = state->player();
  // The clip loops, so it still plays however long the steps below take.
  wait(player->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf")));
  QTRY_VERIFY_WITH_TIMEOUT(state->hasFirstFrame(), kWait);

  // The overlay is mounted on the screen and follows it.
  QQuickItem* overlay = findItem(AppNavigator::instance().currentPage(), QStringLiteral("playerControlsOverlay"));
  QVERIFY(overlay);
  auto* controls = overlay->property("controls").value<PlexVideoControlsState*>();
  QVERIFY(controls);
  QCOMPARE(controls->screen(), state);
  QCOMPARE(controls->player(), player);
  QCOMPARE(controls->title(), QStringLiteral("Show"));
  QTRY_VERIFY_WITH_TIMEOUT(controls->keyboardServiceReady(), kWait);
  auto focusName = [this] {
    QQuickItem* item = window_->activeFocusItem();
    QString chain;
    for (; item; item = item->parentItem()) chain += item->objectName() + "/" + item->metaObject()->className() + " < ";
    return chain;
  };
  QTRY_VERIFY2_WITH_TIMEOUT(overlay->hasActiveFocus(), qPrintable(focusName()), kWait);

  // Hot keys reach the screen's player: Space pauses, M mutes and unmutes, Left skips back.
  QTRY_VERIFY_WITH_TIMEOUT(player->state().playing, kWait);
  QTest::keyClick(window_.get(), Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!player->state().playing, kWait);
  QVERIFY(state->controlsVisible());
  QTest::keyClick(window_.get(), Qt::Key_M);
  QTRY_COMPARE_WITH_TIMEOUT(player->state().volume, 0.0, kWait);
  QTest::keyClick(window_.get(), Qt::Key_M);
  QTRY_COMPARE_WITH_TIMEOUT(player->state().volume, 100.0, kWait);

  // Inside the intro marker (loaded from the server) the skip button shows; the skip-marker
  // key (Enter) jumps to the intro's end.
  wait(player->seek(4000ms));
  QTRY_VERIFY_WITH_TIMEOUT(controls->chaptersLoaded(), kWait);
  QTest::keyClick(window_.get(), Qt::Key_Left);  // back by 10 s: the start
  QTRY_VERIFY_WITH_TIMEOUT(player->state().position < 500ms, kWait);
  // The position stream reports at most every 250 ms and drops what comes sooner, so the
  // new place is awaited while playing (more reports follow), then playback pauses again.
  wait(player->seek(3000ms));
  wait(player->play());
  QTRY_VERIFY_WITH_TIMEOUT(controls->hasMarker(), kWait);
  wait(player->pause());
  QQuickItem* button = findItem(overlay, QStringLiteral("skipMarkerButton"));
  QTRY_VERIFY_WITH_TIMEOUT(button && button->isVisible(), kWait);
  QCOMPARE(controls->skipButtonLabel(), QStringLiteral("Skip Intro"));
  QTest::keyClick(window_.get(), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->state().position.count() - 9000) < 300, kWait);

  // Escape with the controls shown leaves the player (on its key-up).
  QVERIFY(controls->showControls());
  QTest::keyPress(window_.get(), Qt::Key_Escape);
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
  QTest::keyRelease(window_.get(), Qt::Key_Escape);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
}

QTEST_MAIN(TestControlsOnScreen)
#include "test_controls_on_screen.moc"
