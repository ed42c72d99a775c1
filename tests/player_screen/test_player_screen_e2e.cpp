// The player screen in the real application, in the host's main window with the native player
// plug-in and real libmpv, against a fake account service and a fake media server on
// 127.0.0.1 that streams a generated clip: an episode opened from the main screen resumes at
// its offset with the server's audio choice, the play-next card counts down on an injected
// clock, the next episode replaces the screen carrying the track choice after the stopped
// report, Escape returns to the main screen; the still-watching prompt; the video's pixels;
// a downloaded episode played offline, which sends the server no reports, its end leaving the
// player and an engine failure told in words; a watch-together
// guest's controls following the session's control mode, and its player closing when the host
// leaves.
#include "focus/back_key.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/app_shutdown.h"
#include "main/main_app_state.h"
#include "database/app_database.h"
#include "mpv/player.h"
#include "providers/playback_state_provider.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "screens/player/video_player_screen.h"
#include "services/plex_api_cache.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/sleep_timer_service.h"
#include "main/video_player_navigation.h"
#include "utils/snackbar_helper.h"
#include "watch_together/services/watch_together_peer_service.h"
#include "watch_together/watch_together_provider.h"

#include "fake_relay_server.h"
#include "next_frame.h"

#include "player_screen_app.h"
#include "wait_task.h"

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using namespace std::chrono_literals;

namespace {
const QString kShots = QStringLiteral(ORBEL_BIN_DIR "/../screenshots");
constexpr int kWait = player_testing::PlayerScreenApp::kWait;

nlohmann::json episodeJson(int key, int index, qint64 viewOffset) {
  auto e = FakePlexServer::episode(QString::number(key), "20", "10", index);
  e["title"] = "Episode " + std::to_string(index);
  e["duration"] = 10000;
  if (viewOffset > 0) e["viewOffset"] = viewOffset;
  // The server's choice is the German track; subtitles off.
  e["Media"] = nlohmann::json::array({FakePlexServer::media(
      1000 + key, 2000 + key,
      nlohmann::json::array({FakePlexServer::audioStream(1, "eng"), FakePlexServer::audioStream(2, "ger", true),
                             FakePlexServer::subtitleStream(3, "eng")}))});
  e["Media"][0]["duration"] = 10000;
  return e;
}

bool near(const QColor& a, const QColor& b, int tolerance = 60) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

qsizetype indexOf(const QList<HttpRequest>& requests, const std::function<bool(const HttpRequest&)>& match) {
  for (qsizetype i = 0; i < requests.size(); ++i)
    if (match(requests[i])) return i;
  return -1;
}
}  // namespace

namespace {
// The application as a guest of a session that another holder in this process hosts, through
// a relay of the test's own whose address is stored where the application reads it.
struct GuestSession {
  testing_support::FakeRelayServer relay;
  std::unique_ptr<WatchTogetherProvider> host;
  WatchTogetherProvider* guest = MainAppState::instance().watchTogetherProvider();
  QString code;

  bool start(ControlMode mode) {
    if (!relay.start() || !wait(PreferencesStore::shared().setString(kRelayKey, relay.address()))) return false;
    const QString address = relay.address();
    host = std::make_unique<WatchTogetherProvider>([address] { return address; }, nullptr);
    code = wait(host->createSession(mode));
    wait(guest->joinSession(code));
    return QTest::qWaitFor([this] { return guest->participantCount() == 2; }, testing_support::scaledWaitMs(kWait));
  }
  ~GuestSession() { wait(PreferencesStore::shared().remove(kRelayKey)); }

  static inline const QString kRelayKey = QStringLiteral("watch_together_relay_url");
};
}  // namespace

class TestPlayerScreenE2e : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void downloadedEpisodeOffline();
  void episodeThroughToTheNextAndBack();
  void stillWatchingPrompt();
  void lastItemEndsByLeaving();
  void closingTheWindowWaitsForTheStoppedReport();
  void watchTogetherGuestControlFollowsTheSession();
  void watchTogetherFailureIsToldInThePlayer();

 private:
  VideoPlayerScreenState* screen() const { return app_.screen(); }
  QQuickItem* page() const { return app_.page(); }
  QImage shoot(const QString& name);
  bool openFromMain(int ratingKey);
  bool leaveByKeys();
  void storeDownloadedEpisodes(const QString& file);

  player_testing::PlayerScreenApp app_;
};

QImage TestPlayerScreenE2e::shoot(const QString& name) {
  QImage image = app_.window()->grabWindow();
  image.save(kShots + "/" + name + ".png");
  return image;
}

bool TestPlayerScreenE2e::openFromMain(int ratingKey) {
  // As a page holds it: the item the server listed, with its resume offset.
  const PlexMetadata item = PlexMetadata::fromJson(episodeJson(ratingKey, ratingKey - 30, ratingKey == 31 ? 4000 : 0))
                                .withServer(QStringLiteral("srv-play"), QStringLiteral("Play"));
  navigateToVideoPlayer(nullptr, item);
  return QTest::qWaitFor([&] { return screen() && screen()->metadata().ratingKey == QString::number(ratingKey); },
                         testing_support::scaledWaitMs(kWait));
}

void TestPlayerScreenE2e::storeDownloadedEpisodes(const QString& file) {
  AppDatabase& db = MainAppState::instance().appDatabase();
  for (int key : {63, 61, 62}) {
    const QString ratingKey = QString::number(key);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO downloaded_media (server_id, rating_key, global_key, type, "
                              "parent_rating_key, grandparent_rating_key, status, video_file_path) "
                              "VALUES ('srv-play', ?, ?, 'episode', '20', '10', 3, ?)"),
               {ratingKey, QStringLiteral("srv-play:") + ratingKey, file});
    const auto cached = FakePlexServer::container({{"Metadata", nlohmann::json::array({episodeJson(key, key - 60, 0)})}});
    QVERIFY(wait(PlexApiCache::instance().put(QStringLiteral("srv-play"), QStringLiteral("/library/metadata/") + ratingKey,
                                              cached)));
  }
}

void TestPlayerScreenE2e::lastItemEndsByLeaving() {
  // The last downloaded episode: nothing follows it, so its end leaves the player.
  storeDownloadedEpisodes(app_.clipPath());
  VideoPlayerOptions offline;
  offline.isOffline = true;
  const PlexMetadata last =
      PlexMetadata::fromJson(episodeJson(63, 3, 0)).withServer(QStringLiteral("srv-play"), QStringLiteral("Play"));
  navigateToVideoPlayer(nullptr, last, offline);
  QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->metadata().ratingKey == QStringLiteral("63"), kWait);
  VideoPlayerScreenState* state = screen();
  QTRY_VERIFY_WITH_TIMEOUT(state->player() && state->hasFirstFrame() && state->hasPrevious(), kWait);
  QVERIFY(!state->hasNext());
  // An engine failure is told in words with what to do, never in the engine's own.
  QSignalSpy shown(state, &VideoPlayerScreenState::errorShown);
  emit state->player()->errorOccurred(QStringLiteral("loading failed"));
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown.first().first().toString(), QStringLiteral("This video could not be played. Please try again."));
  wait(state->player()->seek(9500ms));
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  QVERIFY(!state->showPlayNextDialog());
}

void TestPlayerScreenE2e::closingTheWindowWaitsForTheStoppedReport() {
  // The window's orderly close runs the player's step: the "stopped" report reaches the server.
  QVERIFY(openFromMain(32));
  VideoPlayerScreenState* state = screen();
  QTRY_VERIFY_WITH_TIMEOUT(state->player() && state->hasFirstFrame(), kWait);
  app_.server().clearRequests();
  wait(AppShutdown::instance().runSteps());
  const auto stoppedReports = [this] {
    int count = 0;
    for (const HttpRequest& r : app_.server().requests())
      count += r.path() == "/:/timeline" && r.query().queryItemValue("state") == "stopped" &&
               r.query().queryItemValue("ratingKey") == "32";
    return count;
  };
  QCOMPARE(stoppedReports(), 1);
  QVERIFY(leaveByKeys());
}

void TestPlayerScreenE2e::watchTogetherGuestControlFollowsTheSession() {
  // The application is the guest; the host is another holder in this process on the same relay.
  GuestSession session;
  QVERIFY(session.start(ControlMode::hostOnly));
  testing_support::FakeRelayServer& relay = session.relay;
  WatchTogetherProvider& host = *session.host;
  WatchTogetherProvider* guest = session.guest;
  const QString code = session.code;
  const QString address = relay.address();
  const QString hostId = *host.peerService()->peerId();
  const auto configure = [&](ControlMode mode) {
    host.peerService()->broadcast(SyncMessage::sessionConfig(mode, 0ms, false, 1.0, hostId));
  };

  QVERIFY(openFromMain(32));
  QPointer<VideoPlayerScreenState> state = screen();
  QTRY_VERIFY_WITH_TIMEOUT(state->player() && state->hasFirstFrame(), kWait);
  QVERIFY(!state->canControl());
  QSignalSpy changes(state.data(), &VideoPlayerScreenState::sessionChanged);
  // The host opens the session to anyone, then takes it back: the screen follows each time.
  configure(ControlMode::anyone);
  QTRY_VERIFY_WITH_TIMEOUT(state->canControl(), kWait);
  QVERIFY(!changes.isEmpty());
  changes.clear();
  configure(ControlMode::hostOnly);
  QTRY_VERIFY_WITH_TIMEOUT(!state->canControl(), kWait);
  QVERIFY(!changes.isEmpty());
  WatchTogetherProvider other([address] { return address; }, nullptr);
  wait(other.joinSession(code));
  QTRY_COMPARE_WITH_TIMEOUT(guest->participantCount(), 3, kWait);
  // Another guest's configuration changes nothing (the guest's answer to its next ping shows
  // the configuration was read).
  const QString otherId = *other.peerService()->peerId();
  other.peerService()->broadcast(SyncMessage::sessionConfig(ControlMode::anyone, 0ms, false, 1.0, otherId));
  other.peerService()->broadcast(SyncMessage::ping(otherId));
  QTRY_VERIFY_WITH_TIMEOUT(!relay.payloadsTo(otherId).isEmpty() &&
                               relay.payloadsTo(otherId).constLast().value("t", "") == std::string("pong"),
                           kWait);
  QVERIFY(!state->canControl());

  // The host leaves: the guest is told, and its player closes.
  wait(host.leaveSession());
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  QCOMPARE(guest->session()->errorMessage, std::optional<QString>(QStringLiteral("Host left the session")));
  wait(other.leaveSession());
  wait(guest->leaveSession());
}

// The session fails for good while the guest's player is open: the player says so itself (the
// page below is not in view), once, and plays on.
void TestPlayerScreenE2e::watchTogetherFailureIsToldInThePlayer() {
  GuestSession session;
  QVERIFY(session.start(ControlMode::anyone));
  testing_support::FakeRelayServer& relay = session.relay;
  WatchTogetherProvider& host = *session.host;
  WatchTogetherProvider* guest = session.guest;
  QVERIFY(openFromMain(32));
  QPointer<VideoPlayerScreenState> state = screen();
  QTRY_VERIFY_WITH_TIMEOUT(state->player() && state->hasFirstFrame(), kWait);
  QStringList notices;
  SnackBarHost* notes = NoticeService::instance().hostFor(app_.window());
  QVERIFY(notes);
  QObject scope;
  connect(notes, &SnackBarHost::currentChanged, &scope, [&] {
    if (notes->active()) notices << notes->message();
  });
  // The relay's word that the connection is over, as after its last reconnect attempt.
  relay.sendRaw(*guest->peerService()->peerId(), {{"type", "error"}, {"code", "gone"}, {"message", "Connection lost"}});
  const QString lost = t().watchTogether().connectionLost();
  QTRY_VERIFY2_WITH_TIMEOUT(notices.contains(lost), qPrintable(notices.join(QLatin1Char('|'))), kWait);
  QCOMPARE(guest->session()->state, SessionState::error);
  QCOMPARE(screen(), state.data());
  // Later changes of the failed session tell it no more.
  host.peerService()->broadcast(SyncMessage::join(QStringLiteral("Late"), false, QStringLiteral("late-peer")));
  QVERIFY(relay.flush());
  QCoreApplication::processEvents();
  QVERIFY2(notices.count(lost) == 1, qPrintable(notices.join(QLatin1Char('|'))));
  wait(guest->leaveSession());
  QVERIFY(leaveByKeys());
  wait(host.leaveSession());
}

bool TestPlayerScreenE2e::leaveByKeys() {
  // Escape leaves while the controls show; while they are hidden it shows them, and the next
  // Escape leaves.
  auto onMain = [] { return AppNavigator::instance().currentRouteName() == QStringLiteral("/main"); };
  VideoPlayerScreenState* state = screen();
  const bool shown = state && state->controlsVisible();
  // (The key goes to the window at once: no timer can hide the controls in between.)
  QTest::keyClick(app_.window(), Qt::Key_Escape);
  if (!shown) {
    // The first Escape only shows the controls: the screen stays and starts no leave.
    if (!QTest::qWaitFor([&] { return onMain() || (screen() == state && state->controlsVisible()); },
                         testing_support::scaledWaitMs(kWait)))
      return false;
    if (onMain() || screen() != state || state->isExiting()) {
      qWarning("the first Escape with hidden controls left the player");
      return false;
    }
    QTest::keyClick(app_.window(), Qt::Key_Escape);
  }
  return QTest::qWaitFor(onMain, testing_support::scaledWaitMs(kWait));
}

void TestPlayerScreenE2e::initTestCase() {
  QDir().mkpath(kShots);
  // Three episodes of one show; the play queue the server makes holds the first two.
  app_.start({episodeJson(31, 1, 4000), episodeJson(32, 2, 0), episodeJson(33, 3, 0)},
             {episodeJson(31, 1, 4000), episodeJson(32, 2, 0)});
  if (QTest::currentTestFailed()) return;
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setAutoPlayNextEpisode(true));
}

void TestPlayerScreenE2e::cleanupTestCase() { app_.stop(); }

void TestPlayerScreenE2e::episodeThroughToTheNextAndBack() {
  app_.server().clearRequests();
  QVERIFY(openFromMain(31));
  VideoPlayerScreenState* first = screen();
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
  QTRY_VERIFY_WITH_TIMEOUT(first->player() && first->hasFirstFrame(), kWait);
  Player* player = first->player();

  // Resumed at the item's offset (the clip's 4 s).
  QVERIFY2(player->state().position >= 3900ms, qPrintable(QString::number(player->state().position.count())));
  // The server's audio choice was applied.
  QTRY_VERIFY_WITH_TIMEOUT(player->state().track.audio && player->state().track.audio->language == QStringLiteral("ger"),
                           kWait);

  // The video's own pixels show through the page: the clip's red upper and blue lower half,
  // scaled to the window's height and centred.
  QImage image;
  const qreal ratio = app_.window()->effectiveDevicePixelRatio();
  auto at = [&](qreal x, qreal y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
  QTRY_VERIFY_WITH_TIMEOUT((image = shoot(QStringLiteral("player_screen_playing")), near(at(640, 150), Qt::red)), kWait);
  QVERIFY2(near(at(640, 600), Qt::blue), qPrintable(at(640, 600).name()));
  // The letterbox bands reach the window's edge: the video area is placed where the page
  // ended up after sliding in.
  QVERIFY(near(at(60, 360), Qt::black, 8));
  QVERIFY2(near(at(4, 360), Qt::black, 8), qPrintable(at(4, 360).name()));

  // A sequential queue for the show was created; its next item is known.
  QTRY_VERIFY_WITH_TIMEOUT(first->hasNext(), kWait);
  QCOMPARE(first->nextEpisode()->ratingKey, QStringLiteral("32"));
  QVERIFY(!first->hasPrevious());
  QCOMPARE(MainAppState::instance().playbackStateProvider()->playQueueId(), std::optional<qint64>(7));

  // The user turns subtitles off: the choice is carried to the next episode and saved.
  wait(player->selectSubtitleTrack(SubtitleTrack::off()));
  wait(first->onSubtitleTrackChanged(SubtitleTrack::off()));
  const auto streams = app_.server().requestsTo(QStringLiteral("/library/parts/2031"));
  QVERIFY(!streams.isEmpty());
  QCOMPARE(streams.last().query().queryItemValue("subtitleStreamID"), QStringLiteral("0"));
  QCOMPARE(app_.server().requestsTo(QStringLiteral("/library/metadata/10/prefs")).last().query().queryItemValue("subtitleLanguage"),
           QStringLiteral("none"));

  // Near the end the card counts down 5, 4, ... on the injected clock.
  wait(player->seek(9200ms));
  QTRY_VERIFY_WITH_TIMEOUT(first->showPlayNextDialog(), kWait);
  QCOMPARE(first->autoPlayCountdown(), 5);
  shoot(QStringLiteral("player_screen_play_next"));
  app_.clock().advance(4s);
  QCOMPARE(first->autoPlayCountdown(), 1);
  QVERIFY(screen() == first);
  app_.server().clearRequests();
  const QString audioId = player->state().track.audio->id;
  app_.clock().advance(1s);
  QCOMPARE(first->autoPlayCountdown(), 0);

  // The next episode replaces the screen once the old player reported its stop.
  QTRY_VERIFY_WITH_TIMEOUT(screen() && screen() != first && screen()->metadata().ratingKey == QStringLiteral("32"),
                           kWait);
  VideoPlayerScreenState* second = screen();
  QCOMPARE(AppNavigator::instance().depth(), 2);  // replaced, not pushed
  QCOMPARE(second->preferredSubtitleTrack()->id, QStringLiteral("no"));
  QCOMPARE(second->preferredAudioTrack()->id, audioId);
  const auto requests = app_.server().requests();
  const auto stopped = indexOf(requests, [](const HttpRequest& r) {
    return r.path() == "/:/timeline" && r.query().queryItemValue("state") == "stopped" &&
           r.query().queryItemValue("ratingKey") == "31";
  });
  const auto nextLoad = indexOf(requests, [](const HttpRequest& r) { return r.path() == "/library/metadata/32"; });
  QVERIFY2(stopped >= 0, "the stopped report of the first episode");
  QVERIFY2(nextLoad < 0 || stopped < nextLoad, "stopped before the next item loads");
  QTRY_VERIFY_WITH_TIMEOUT(second->player() && second->hasFirstFrame(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(second->player()->state().track.subtitle &&
                               second->player()->state().track.subtitle->id == QStringLiteral("no"),
                           kWait);
  QTRY_VERIFY_WITH_TIMEOUT(second->hasPrevious(), kWait);
  QCOMPARE(second->previousEpisode()->ratingKey, QStringLiteral("31"));
  QVERIFY(VideoPlayerScreenState::activeRatingKey() == QStringLiteral("32"));

  // Escape (keys alone) leaves the player for the page it came from; the stop reaches the server.
  app_.server().clearRequests();
  QTest::keyClick(app_.window(), Qt::Key_Escape);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(indexOf(app_.server().requests(),
                                   [](const HttpRequest& r) {
                                     return r.path() == "/:/timeline" && r.query().queryItemValue("state") == "stopped" &&
                                            r.query().queryItemValue("ratingKey") == "32";
                                   }) >= 0,
                           kWait);
  QTRY_COMPARE_WITH_TIMEOUT(VideoPlayerScreenState::activeRatingKey(), std::nullopt, kWait);
  // Once the picture has left the scene the main screen is drawn whole again: the side rail
  // and the page's background, not the window's own colour behind them.
  QTRY_VERIFY_WITH_TIMEOUT(!app_.window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("mpvVideo")), kWait);
  image = shoot(QStringLiteral("player_screen_back_on_main"));
  QCOMPARE(at(40, 600), QColor(Qt::white));
  QCOMPARE(at(640, 600), QColor(0xF7, 0xF7, 0xF8));
}

void TestPlayerScreenE2e::stillWatchingPrompt() {
  QVERIFY(openFromMain(33));
  VideoPlayerScreenState* state = screen();
  QTRY_VERIFY_WITH_TIMEOUT(state->player(), kWait);
  // The clip loops, so it still plays when the prompt is answered, however slow the machine.
  wait(state->player()->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf")));
  QTRY_VERIFY_WITH_TIMEOUT(state->hasFirstFrame() && state->player()->state().playing, kWait);
  // With the hot keys loaded, Enter is also the skip-marker hot key: the prompt's button must
  // still get it.
  auto* overlay = page()->findChild<QQuickItem*>(QStringLiteral("playerControlsOverlay"));
  QVERIFY(overlay);
  auto* controls = overlay->property("controls").value<PlexVideoControlsState*>();
  QVERIFY(controls);
  QTRY_VERIFY_WITH_TIMEOUT(controls->keyboardServiceReady(), kWait);
  SleepTimerService& sleep = SleepTimerService::instance();

  // Continue keeps playing and leaves the sleep timer's action alone.
  sleep.startTimer(1ms, sleep.pauseCurrentPlayerAction());
  QTRY_VERIFY_WITH_TIMEOUT(state->showStillWatchingPrompt(), kWait);
  QCOMPARE(state->stillWatchingCountdown(), 30);
  shoot(QStringLiteral("player_screen_still_watching"));
  app_.clock().advance(2s);
  QCOMPARE(state->stillWatchingCountdown(), 28);
  QTest::keyClick(app_.window(), Qt::Key_Return);  // the focused Continue button
  QTRY_VERIFY_WITH_TIMEOUT(!state->showStillWatchingPrompt(), kWait);
  QVERIFY(state->player()->state().playing);
  // Gamepad A answers it the same way.
  sleep.startTimer(1ms, sleep.pauseCurrentPlayerAction());
  QTRY_VERIFY_WITH_TIMEOUT(state->showStillWatchingPrompt(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(page()->findChild<QQuickItem*>(QStringLiteral("stillWatchingContinue"))->hasActiveFocus(), kWait);
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent a(type, LogicalKeys::gameButtonA, Qt::NoModifier);
    QCoreApplication::sendEvent(app_.window(), &a);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!state->showStillWatchingPrompt(), kWait);
  QVERIFY(state->player()->state().playing);

  // The countdown's end pauses through the sleep timer's action.
  sleep.startTimer(1ms, sleep.pauseCurrentPlayerAction());
  QTRY_VERIFY_WITH_TIMEOUT(state->showStillWatchingPrompt(), kWait);
  app_.clock().advance(30s);
  QTRY_VERIFY_WITH_TIMEOUT(!state->showStillWatchingPrompt(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!state->player()->state().playing, kWait);
  QCOMPARE(state->stillWatchingCountdown(), 30);
  // The prompt has gone, and the keys go to something on the screen again (its button had
  // the focus; a key pressed before the focus moves on is lost).
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        QQuickItem* button = page()->findChild<QQuickItem*>(QStringLiteral("stillWatchingContinue"));
        QQuickItem* focused = app_.window()->activeFocusItem();
        return (!button || !button->isVisible()) && focused && focused != button && focused->isVisible();
      }(),
      kWait);

  QPointer<VideoPlayerScreenState> guard(state);
  QVERIFY(leaveByKeys());
  // The screen is taken down with its page.
  QTRY_VERIFY_WITH_TIMEOUT(!guard, kWait);
}

void TestPlayerScreenE2e::downloadedEpisodeOffline() {
  // Three downloaded episodes of one show, stored out of their order, their metadata in the
  // response cache as a download leaves it; the middle one has progress made offline.
  AppDatabase& db = MainAppState::instance().appDatabase();
  // A file name with "%" and two hex digits plays as it is named.
  QTemporaryDir files;
  const QString download = files.filePath(QStringLiteral("Episode %41.") + QFileInfo(app_.clipPath()).suffix());
  QVERIFY(QFile::copy(app_.clipPath(), download));
  storeDownloadedEpisodes(download);
  db.upsertProgressAction(QStringLiteral("srv-play"), QStringLiteral("62"), 5000, 10000, false);
  auto localOffset = [&db] {
    const auto action = db.getLatestWatchAction(QStringLiteral("srv-play:62"));
    return action && action->viewOffset ? *action->viewOffset : -1;
  };
  // The notices the window shows, as they show.
  QStringList notices;
  SnackBarHost* host = NoticeService::instance().hostFor(app_.window());
  QVERIFY(host);
  QObject scope;
  connect(host, &SnackBarHost::currentChanged, &scope, [&] {
    if (host->active()) notices << host->message();
  });
  // What the player must never send the server while it plays a local copy: progress and
  // stop reports, play queues, track choices. (Reading the item's chapters and markers is
  // allowed: the controls ask whichever server client is there.)
  auto serverReports = [this] {
    QStringList paths;
    for (const HttpRequest& r : app_.server().requests()) {
      const QString path = r.path();
      if (path.startsWith("/:/") || path.startsWith("/playQueues") || path.startsWith("/library/parts") ||
          path.contains("/prefs"))
        paths << path;
    }
    return paths;
  };
  app_.server().clearRequests();

  // Opened from the downloads: the local file, resumed from the local progress rather than
  // the item's older offset.
  VideoPlayerOptions offline;
  offline.isOffline = true;
  const PlexMetadata item =
      PlexMetadata::fromJson(episodeJson(62, 2, 2000)).withServer(QStringLiteral("srv-play"), QStringLiteral("Play"));
  navigateToVideoPlayer(nullptr, item, offline);
  QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->metadata().ratingKey == QStringLiteral("62"), kWait);
  VideoPlayerScreenState* state = screen();
  QTRY_VERIFY_WITH_TIMEOUT(state->player() && state->hasFirstFrame(), kWait);
  Player* player = state->player();
  QVERIFY2(player->state().position >= 4900ms, qPrintable(QString::number(player->state().position.count())));

  // Its neighbours are the downloaded episodes around it, in season and episode order.
  QTRY_VERIFY_WITH_TIMEOUT(state->hasNext() && state->hasPrevious(), kWait);
  QCOMPARE(state->nextEpisode()->ratingKey, QStringLiteral("63"));
  QCOMPARE(state->previousEpisode()->ratingKey, QStringLiteral("61"));

  // Progress goes to the local queue: playing on from 8 s is recorded there.
  wait(player->pause());
  wait(player->seek(8000ms));
  wait(player->play());
  QTRY_VERIFY_WITH_TIMEOUT(localOffset() >= 7900, kWait);
  // A track choice is not saved anywhere (there is no server stream to match).
  wait(state->onSubtitleTrackChanged(SubtitleTrack::off()));

  // With the controls hidden the first Escape shows them, and only the second leaves.
  auto* overlay = page()->findChild<QQuickItem*>(QStringLiteral("playerControlsOverlay"));
  auto* controls = overlay ? overlay->property("controls").value<PlexVideoControlsState*>() : nullptr;
  QVERIFY(controls);
  controls->hideControlsFromKeyboard();
  QTRY_VERIFY_WITH_TIMEOUT(!state->controlsVisible(), kWait);
  QVERIFY(leaveByKeys());
  QTRY_COMPARE_WITH_TIMEOUT(VideoPlayerScreenState::activeRatingKey(), std::nullopt, kWait);
  QVERIFY(localOffset() >= 7900);
  QVERIFY2(notices.isEmpty(), qPrintable(notices.join(", ")));

  // An item without a completed download: the screen stays open with the notice, and back
  // still leaves.
  const PlexMetadata missing =
      PlexMetadata::fromJson(episodeJson(64, 4, 0)).withServer(QStringLiteral("srv-play"), QStringLiteral("Play"));
  navigateToVideoPlayer(nullptr, missing, offline);
  QTRY_VERIFY_WITH_TIMEOUT(notices.contains(QStringLiteral("File information not available")), kWait);
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
  // Back leaves at its release, which goes no further: the main screen below keeps its focus
  // in the content rather than sending it to the rail.
  auto onMain = [] { return AppNavigator::instance().currentRouteName() == QStringLiteral("/main"); };
  QTest::keyPress(app_.window(), Qt::Key_Escape);
  QVERIFY(nextFrame(app_.window()) && nextFrame(app_.window()));  // the press handled and drawn
  QVERIFY(!onMain());
  QTest::keyRelease(app_.window(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(onMain(), kWait);
  QObject* mainState = app_.page()->property("state").value<QObject*>();
  QVERIFY(mainState);
  QVERIFY(!mainState->property("isSidebarFocused").toBool());

  QVERIFY2(serverReports().isEmpty(), qPrintable(serverReports().join(", ")));
}

QTEST_MAIN(TestPlayerScreenE2e)
#include "test_player_screen_e2e.moc"
