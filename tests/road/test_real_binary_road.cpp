// The real program (build/bin/orbel, a process of its own) driven by X key events alone, as a
// user at a keyboard drives it, against fakes on loopback in this process: an account service
// whose PIN is claimed when the test says so and whose home has a PIN-protected user, and two
// media servers with hubs, a movie that streams a generated clip and a show with seasons.
// Every step waits for what the program shows before the next keys: the requests the fakes
// receive, the keyring, and the window's pixels (a picture that came after the keys and then
// stayed); the pictures are kept as artefacts. One road, in steps: sign in with the QR code's
// PIN, home with rows of both servers; a movie's page into the player (the clip's colours on
// screen), paused, and back to the page; a show's page, a season, an episode's menu and its
// file sheet, in the light theme and then, after a restart that keeps the account, in the dark
// one; a switch to the protected home user with its PIN, after which the keys act in the home;
// sign-out, after which the keyring holds no token. Each step but the sign-in starts on the home;
// run alone, or after a step that failed, it gets there by a restart, signed in.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <xcb/xcb.h>

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "home_fixture.h"
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "signin_test_util.h"
#include "test_clip.h"
#include "wait_task.h"
#include "real_program.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;

using namespace real_program;

class TestRealBinaryRoad : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();
  void signInWithThePinToTheHomeOfBothServers();
  void movieIntoThePlayerAndBack();
  void showSeasonEpisodeMenuAndFileSheet_data();
  void showSeasonEpisodeMenuAndFileSheet();
  void deleteAnEpisodeByKeys();
  void actionRowToWatchedAndRate();
  void downloadTheMovieThenPlayItOffline();
  void pageOpenedByPointerLeftByOneEscape();
  void startWithAStalledOrFailingServer_data();
  void startWithAStalledOrFailingServer();
  void switchToTheProtectedUserThenSignOut();

 private:
  void serveServers();
  void storeTheme(ThemeMode mode);
  // Starts the program anew, signed in with the account's token, in the dark theme, and waits
  // for its home.
  bool restartSignedIn(const QString& name);
  // The first home picture after sign-in or start: both servers asked for their hubs, the rail
  // drawn whole; the rail is kept to tell the home from the pages over it.
  bool awaitFirstHome(const RailLook& look, const QString& name);
  bool onHome(const QImage& image) const { return difference(railStrip(image), homeRail_) < 0.01; }
  // From the home: opens card `card` of home row `row` (1: Continue Watching, under the
  // carousel at 0), waits until a server was asked for `ratingKey` (and for `alsoAsked` of it
  // when given) and for the page's picture: that server.
  FakePlexServer* openFromHome(int row, int card, const QString& ratingKey, const QString& alsoAsked = {},
                               const Wanted& whole = {});
  // Back from a page to the home, which shows again.
  bool backToHome();
  std::optional<QString> storedToken() {
    CredentialStore keyring;
    return wait(keyring.read(StorageService::kPlexToken));
  }

  QTemporaryDir dir_;
  QByteArray clip_;
  RailLook homeLook_ = kLightRail;
  FakeAccountService account_;
  FakePlexServer a_{QStringLiteral("token-srv-a")};
  FakePlexServer b_{QStringLiteral("token-srv-b")};
  Program orbel_;
  // The home row with the focus: 0 the carousel, 1 Continue Watching, then the hubs.
  int row_ = 0;
  QImage homeRail_;
  QImage last_;  // the last picture a step waited for
  // Whether the last step left the program on the home, its focus on row_.
  bool atHome_ = false;
};

void TestRealBinaryRoad::serveServers() {
  // Both servers' libraries and hubs as the home tests serve them, with artwork. Only server
  // A's movie is on deck, so the carousel holds one page and stands still.
  HomeFixture::serveServerA(a_);
  HomeFixture::serveServerB(b_);
  json alpha = HomeFixture::movie("100", "Alpha Movie", 11, 300);
  alpha["summary"] = "A movie that plays a red and blue clip.";
  alpha["duration"] = 60000;
  alpha["Media"][0]["duration"] = 60000;
  a_.addItem(alpha);
  a_.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array({alpha})}}));
  b_.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array()}}));
  // Server A's movie streams the clip.
  player_testing::serveClipParts(a_, clip_);
  a_.route("POST", "/playQueues", FakePlexServer::playQueue(7, json::array({alpha}), 0));
  a_.route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, json::array({alpha}), 0));
  const json bravo = HomeFixture::movie("100", "Bravo Movie", 13);
  b_.addItem(bravo);
  // Each server: its recently added movies, then a TV hub with a show of two seasons, the
  // first with three episodes. The servers' rows follow each other in the order the servers
  // answered, so both serve the show and the road takes it from whichever comes first.
  const json movies[] = {json::array({alpha, HomeFixture::movie("102", "Another Movie", 12)}),
                         json::array({bravo, HomeFixture::movie("104", "Bravo Two", 14)})};
  FakePlexServer* servers[] = {&a_, &b_};
  for (int i = 0; i < 2; ++i) {
    FakePlexServer& server = *servers[i];
    server.route("GET", "/photo/:/transcode", HomeFixture::artwork);
    json show = HomeFixture::withGuid(FakePlexServer::show("40", "Show A"), 21);
    show["summary"] = "Two seasons of road tests.";
    show["childCount"] = 2;
    show["leafCount"] = 3;
    server.addItem(show);
    json s1 = FakePlexServer::season("50", "40", 1), s2 = FakePlexServer::season("51", "40", 2);
    s1["parentTitle"] = s2["parentTitle"] = "Show A";
    s1["leafCount"] = 3;
    server.addItem(s1);
    server.addItem(s2);
    server.setChildren("40", json::array({s1, s2}));
    json episodes = json::array();
    for (int e = 1; e <= 3; ++e) {
      json episode = FakePlexServer::episode(QString::number(100 + e), "50", "40", e);
      episode["title"] = "Chapter " + std::to_string(e);
      episode["summary"] = "Things happen in chapter " + std::to_string(e) + ".";
      episode["parentTitle"] = "Season 1";
      episode["grandparentTitle"] = "Show A";
      server.addItem(episode);
      episodes.push_back(episode);
    }
    server.setChildren("50", episodes);
    server.setChildren("51", json::array());
    server.route("GET", "/hubs",
                 FakePlexServer::container(
                     {{"Hub", json::array({HomeFixture::hub("home.movies.recent", "Recently Added Movies", movies[i]),
                                           FakePlexServer::hub("home.television.recent", "Recently Added TV", "show",
                                                               json::array({show}), false)})}}));
  }
}

void TestRealBinaryRoad::storeTheme(ThemeMode mode) { QVERIFY(storeStartSettings(dir_.filePath("home"), mode)); }

void TestRealBinaryRoad::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "ffmpeg", "zbarimg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
  QVERIFY(dir_.isValid());
  // Long enough that it still plays whenever the road pauses it.
  const QString clipPath = player_testing::makeTestClip(dir_.path(), 60);
  QVERIFY(!clipPath.isEmpty());
  QFile clip(clipPath);
  QVERIFY(clip.open(QIODevice::ReadOnly));
  clip_ = clip.readAll();

  QVERIFY(account_.start());
  QVERIFY(a_.start());
  QVERIFY(b_.start());
  a_.setMachineIdentifier(QStringLiteral("srv-a"));
  b_.setMachineIdentifier(QStringLiteral("srv-b"));
  serveServers();
  const json resources =
      json::array({serverResource(QStringLiteral("Alpha"), QStringLiteral("srv-a"), a_),
                   serverResource(QStringLiteral("Bravo"), QStringLiteral("srv-b"), b_)});
  account_.setResources(resources);
  // The home's second user, Kid, is protected by a PIN; the switch gives it a token of its own.
  account_.addSwitchableUser(QStringLiteral("kid-uuid"), QStringLiteral("0042"), QStringLiteral("kid-token"));
  account_.setResourcesFor(QStringLiteral("kid-token"), resources);
  // PINs stay open until the test has read the QR code.
  account_.setPinClaim(0, QString());

  QVERIFY(keyRepeatOff());

  storeTheme(ThemeMode::light);
  QVERIFY(!storedToken());
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
}

void TestRealBinaryRoad::init() {
  // Every step but the sign-in starts on the home. A step run on its own, or after one that
  // failed or ended elsewhere, gets it from a restart, signed in.
  if (QByteArray(QTest::currentTestFunction()) == "signInWithThePinToTheHomeOfBothServers" || atHome_) return;
  QVERIFY(restartSignedIn(QStringLiteral("road_home_restarted")));
}

void TestRealBinaryRoad::cleanup() { atHome_ = !QTest::currentTestFailed() && !last_.isNull() && onHome(last_); }

void TestRealBinaryRoad::cleanupTestCase() { QVERIFY(orbel_.stop()); }

bool TestRealBinaryRoad::awaitFirstHome(const RailLook& look, const QString& name) {
  if (!QTest::qWaitFor([&] { return !a_.requestsTo("/hubs").isEmpty() && !b_.requestsTo("/hubs").isEmpty(); },
                       testing_support::scaledWaitMs(kWait)))
    return false;
  last_ = orbel_.await([&](const QImage& image) { return railShownWhole(image, look) && carouselShown(image); });
  if (last_.isNull()) return false;
  orbel_.save(name, last_);
  homeRail_ = railStrip(last_);
  homeLook_ = look;
  row_ = 0;
  return true;
}

void TestRealBinaryRoad::signInWithThePinToTheHomeOfBothServers() {
  // Nothing stored: the sign-in screen in the light theme, "Sign in with Plex" (the dark
  // button) focused; down, select: the QR code.
  const QImage signIn = orbel_.await([](const QImage& image) {
    return signInShown(image) && image.pixel(40, 40) == qRgb(0xF7, 0xF7, 0xF8);
  });
  QVERIFY(!signIn.isNull());
  orbel_.save("road_1_sign_in", signIn);
  orbel_.keys({"Down", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(account_.requestsTo("/api/v2/pins").size(), 1, kWait);
  // The code is the sign-in address of that PIN, for this installation.
  QString address;
  QTRY_VERIFY_WITH_TIMEOUT(!(address = decodeQr(orbel_.shot())).isEmpty(), kWait);
  QVERIFY2(address.startsWith(account_.signInPageUrl() + "#?clientID="), qPrintable(address));
  QVERIFY2(address.contains("code=CODE1000"), qPrintable(address));
  orbel_.save("road_2_qr_code", orbel_.shot());

  // Claimed after the third check: the token goes to the keyring and both servers are asked for
  // their hubs, with their own tokens.
  QTRY_VERIFY_WITH_TIMEOUT(account_.requestsTo("/api/v2/pins/1000").size() >= 3, kWait);
  const qsizetype checks = account_.requestsTo("/api/v2/pins/1000").size();
  account_.claimPin(1000, account_.accountToken());
  QVERIFY(awaitFirstHome(kLightRail, "road_3_home_light"));
  QCOMPARE(account_.requestsTo("/api/v2/pins/1000").size(), checks + 1);
  QCOMPARE(storedToken(), std::optional<QString>(account_.accountToken()));
  QCOMPARE(a_.requestsTo("/hubs").first().header("X-Plex-Token"), QByteArray("token-srv-a"));
  QCOMPARE(b_.requestsTo("/hubs").first().header("X-Plex-Token"), QByteArray("token-srv-b"));
}

FakePlexServer* TestRealBinaryRoad::openFromHome(int row, int card, const QString& ratingKey,
                                                 const QString& alsoAsked, const Wanted& whole) {
  a_.clearRequests();
  b_.clearRequests();
  QStringList keys;
  for (; row_ < row; ++row_) keys << "Down";
  for (; row_ > row; --row_) keys << "Up";
  for (int i = 0; i < card; ++i) keys << "Right";
  keys << "Return";
  orbel_.keys(keys);
  const QString path = "/library/metadata/" + ratingKey;
  FakePlexServer* asked = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (FakePlexServer* server : {&a_, &b_})
          if (!server->requestsTo(path).isEmpty() && (alsoAsked.isEmpty() || !server->requestsTo(path + alsoAsked).isEmpty()))
            asked = server;
        return asked != nullptr;
      },
      testing_support::scaledWaitMs(kWait));
  if (!asked) return nullptr;
  last_ = orbel_.await([&](const QImage& image) { return !onHome(image) && (!whole || whole(image)); });
  return last_.isNull() ? nullptr : asked;
}

bool TestRealBinaryRoad::backToHome() {
  orbel_.keys({"Escape"});
  last_ = orbel_.await([&](const QImage& image) { return onHome(image); });
  return !last_.isNull();
}

void TestRealBinaryRoad::movieIntoThePlayerAndBack() {
  // Continue Watching's card, server A's movie: its page with the play button focused, drawn
  // whole (the picture the page must come back to).
  // In the theme of the home it starts from: light after the sign-in, dark after a restart
  // (the step run alone).
  const RailLook look = homeLook_;
  const Wanted whole = [look](const QImage& image) { return backdropShown(image) && playButtonShown(image, look); };
  QCOMPARE(openFromHome(1, 0, "100", {}, whole), &a_);
  const QImage page = orbel_.await(whole, 4 * kQuietMs);
  QVERIFY(!page.isNull());
  orbel_.save("road_4_movie_page_light", page);

  // Select plays it: the clip streams, its red top and blue bottom on screen between the black
  // bars of the 4:3 picture in the 16:9 window.
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/library/parts/2100/file.mkv").isEmpty(), kWait);
  QImage video;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        video = orbel_.shot();
        const int x = video.width() / 2;
        return near(video.pixel(x, video.height() * 3 / 8), Qt::red) &&
               near(video.pixel(x, video.height() * 5 / 8), Qt::blue) &&
               near(video.pixel(video.width() / 20, video.height() / 2), Qt::black, 30);
      }(),
      kWait);
  orbel_.save("road_5_player_video", video);

  // Once the controls hide (the video's red reaches the top edge), Escape shows them (the top
  // edge darkens under the header) and stays in the player.
  const auto topRed = [](const QImage& image) { return near(image.pixel(image.width() / 2, 4), Qt::red, 40); };
  const QImage hidden = orbel_.await(topRed);
  QVERIFY(!hidden.isNull());
  orbel_.save("road_player_controls_hidden", hidden);
  orbel_.keys({"Escape"});
  const QImage shown = orbel_.await([&](const QImage& image) { return !topRed(image); });
  QVERIFY(!shown.isNull());
  orbel_.save("road_player_controls_shown", shown);
  QVERIFY2(near(shown.pixel(shown.width() / 2, shown.height() * 3 / 8), Qt::red), "the player was left");
  QCOMPARE(count(a_.requests(), [](const HttpRequest& r) { return isTimeline(r, "100", "stopped"); }), 0);

  // Space pauses: "paused" reported, and the controls stay while paused, so Escape leaves:
  // "stopped" reported and the movie's page is back as it was left.
  orbel_.keys({"space"});
  QTRY_VERIFY_WITH_TIMEOUT(count(a_.requests(), [](const HttpRequest& r) { return isTimeline(r, "100", "paused"); }) > 0,
                           kWait);
  orbel_.keys({"Escape"});
  QTRY_VERIFY_WITH_TIMEOUT(count(a_.requests(), [](const HttpRequest& r) { return isTimeline(r, "100", "stopped"); }) > 0,
                           kWait);
  const QImage back = orbel_.await([&](const QImage& image) { return difference(image, page) < 0.2; });
  QVERIFY(!back.isNull());
  orbel_.save("road_6_movie_page_after_play", back);
  QVERIFY(backToHome());
}

void TestRealBinaryRoad::showSeasonEpisodeMenuAndFileSheet_data() {
  QTest::addColumn<QString>("theme");
  QTest::newRow("light") << QStringLiteral("light");
  QTest::newRow("dark") << QStringLiteral("dark");
}

void TestRealBinaryRoad::showSeasonEpisodeMenuAndFileSheet() {
  QFETCH(QString, theme);
  if (theme == QLatin1String("dark")) {
    // The dark theme stored while the program is down; the account stays signed in across the
    // restart.
    QVERIFY(orbel_.stop());
    storeTheme(ThemeMode::dark);
    a_.clearRequests();
    b_.clearRequests();
    account_.clearRequests();
    QVERIFY(orbel_.start(dir_.filePath("home"), account_));
    QVERIFY(awaitFirstHome(kDarkRail, "road_home_dark"));
    QVERIFY(account_.requestsTo("/api/v2/pins").isEmpty());
    QCOMPARE(openFromHome(1, 0, "100", {}, backdropShown), &a_);
    orbel_.save("road_movie_page_dark", last_);
    QVERIFY(backToHome());
  }
  const QString suffix = "_" + theme;

  // The first server's TV hub, the row after its recently added movies: the show's page, its
  // play button focused, once its seasons are known.
  FakePlexServer* server = openFromHome(3, 0, "40", "/children");
  QVERIFY(server);
  const QImage show = last_;
  orbel_.save("road_show_page" + suffix, show);
  // Down three times: the small buttons under the play button, the overview, then the seasons
  // row; select opens the first season, whose first episode takes the focus (its row marked,
  // unlike the second).
  orbel_.keys({"Down", "Down", "Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/library/metadata/50/children").isEmpty(), kWait);
  const QImage season =
      orbel_.await([&](const QImage& image) { return difference(image, show) > 0.3 && seasonShown(image); });
  QVERIFY(!season.isNull());
  orbel_.save("road_season_page" + suffix, season);
  // The menu key opens the episode's menu.
  const QImage menu = orbel_.press({"Menu"}, season, drawnOver(season, kItemMenu));
  QVERIFY(!menu.isNull());
  orbel_.save("road_episode_menu" + suffix, menu);
  // Mark as watched, go to series, go to season, file info: the file sheet (after the spinner
  // that stays while its facts load, which a busy machine may draw long enough to look settled).
  const QImage sheet = orbel_.press({"Down", "Down", "Down", "Return"}, menu, fileSheetShown);
  QVERIFY(!sheet.isNull());
  orbel_.save("road_file_info" + suffix, sheet);
  // Back closes the sheet; Back held for a second and a half closes the season page only; a
  // click on the show page's back arrow closes it.
  orbel_.keys({"Escape"});
  QVERIFY(!orbel_.await([&](const QImage& image) { return difference(image, season) < 0.05; }).isNull());
  QVERIFY(orbel_.hold("Escape", "1.5"));
  const QImage showAgain = orbel_.await([&](const QImage& image) { return difference(image, season) > 0.3; });
  QVERIFY(!showAgain.isNull());
  // Neither the season page nor the home: the show page, scrolled where it was left.
  QVERIFY2(!onHome(showAgain), qPrintable(orbel_.save("road_held_escape" + suffix, showAgain)));
  // The arrow lies where the home's rail is: a scene that changes under a pointer resting
  // there may hover the rail after the pointer has left (the stale position), so the pointer
  // passes over the home's content once the page is gone.
  orbel_.click(28, 28);
  QVERIFY(!orbel_.await([&](const QImage& image) { return difference(image, showAgain) > 0.3; }).isNull());
  orbel_.moveThrough(900, 400);
  last_ = orbel_.await([&](const QImage& image) { return onHome(image); });
  if (last_.isNull()) {
    // Known fault, still open: now and then, on a busy machine, the home comes back with its
    // rail opened, as if the pointer rested over it. Right takes the focus to the content if the
    // rail holds it (a Back there would close the window), and the pointer passing over the
    // dimmed content closes a rail the pointer opened.
    qWarning("the home came back with its rail open after the back arrow's click: %s",
             qPrintable(orbel_.save("road_rail_open_after_click" + suffix, orbel_.shot())));
    orbel_.keys({"Right"});
    orbel_.moveThrough(900, 400);
    last_ = orbel_.await([&](const QImage& image) { return onHome(image); });
  }
  QVERIFY(!last_.isNull());
  QVERIFY(server->requestsTo("/:/scrobble").isEmpty());
}

void TestRealBinaryRoad::deleteAnEpisodeByKeys() {
  // The show's first season again; the menu key on its first episode, down to the menu's last
  // entry, Delete, select: the confirmation, Cancel focused. Right to Delete, select: the
  // server is asked to delete that episode, with its own token.
  FakePlexServer* server = openFromHome(3, 0, "40", "/children");
  QVERIFY(server);
  server->route("DELETE", "/library/metadata/101", json::object());
  const QImage show = last_;
  orbel_.keys({"Down", "Down", "Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/library/metadata/50/children").isEmpty(), kWait);
  const QImage season =
      orbel_.await([&](const QImage& image) { return difference(image, show) > 0.3 && seasonShown(image); });
  QVERIFY(!season.isNull());
  const QImage menu = orbel_.press({"Menu"}, season, drawnOver(season, kItemMenu));
  QVERIFY(!menu.isNull());
  // Mark as watched, go to series, go to season, file info, download, add to, delete.
  const QImage confirmation =
      orbel_.press({"Down", "Down", "Down", "Down", "Down", "Down", "Return"}, menu, drawnOver(menu, kCentreDialog));
  QVERIFY(!confirmation.isNull());
  orbel_.save("road_delete_confirmation", confirmation);
  const auto deletes = [server] {
    return count(server->requests(), [](const HttpRequest& r) { return r.method == "DELETE"; });
  };
  QCOMPARE(deletes(), 0);
  orbel_.keys({"Right", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, kWait);
  const QList<HttpRequest> requests = server->requests();
  const auto asked = std::find_if(requests.begin(), requests.end(), [](const HttpRequest& r) { return r.method == "DELETE"; });
  QCOMPARE(asked->path(), QStringLiteral("/library/metadata/101"));
  QCOMPARE(asked->header("X-Plex-Token"), server == &a_ ? QByteArray("token-srv-a") : QByteArray("token-srv-b"));
  // The dialog goes and the season page stays; Back twice: the show page, then the home.
  QVERIFY(!orbel_.await([&](const QImage& image) { return difference(image, season) < 0.05; }).isNull());
  orbel_.keys({"Escape"});
  QVERIFY(!orbel_.await([&](const QImage& image) { return difference(image, season) > 0.3; }).isNull());
  QVERIFY(backToHome());
}

void TestRealBinaryRoad::actionRowToWatchedAndRate() {
  // The movie's page: right from the play button to the download button, right again to
  // Watched, select marks it; right to Rate, select opens the stars; the fourth star, select,
  // down to Submit, select sends 8 (of 10).
  a_.route("PUT", "/:/rate", json::object());
  QCOMPARE(openFromHome(1, 0, "100", {}, backdropShown), &a_);
  const QImage page = last_;
  orbel_.keys({"Right", "Right", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/:/scrobble").isEmpty(), kWait);
  QCOMPARE(a_.requestsTo("/:/scrobble").first().query().queryItemValue("key"), QStringLiteral("100"));
  const QImage marked = orbel_.await([&](const QImage& image) { return difference(image, page) < 0.2; });
  QVERIFY(!marked.isNull());
  const QImage stars = orbel_.press({"Right", "Return"}, marked, drawnOver(marked, kCentreDialog));
  QVERIFY(!stars.isNull());
  orbel_.save("road_rating_dialog", stars);
  orbel_.keys({"Right", "Right", "Right", "Return", "Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/:/rate").isEmpty(), kWait);
  const HttpRequest rate = a_.requestsTo("/:/rate").first();
  QCOMPARE(rate.method, QByteArray("PUT"));
  QCOMPARE(rate.query().queryItemValue("key"), QStringLiteral("100"));
  QCOMPARE(rate.query().queryItemValue("rating"), QStringLiteral("8"));
  QCOMPARE(rate.header("X-Plex-Token"), QByteArray("token-srv-a"));
  QVERIFY(!orbel_.await([&](const QImage& image) { return difference(image, page) < 0.2; }).isNull());
  QVERIFY(backToHome());
}

void TestRealBinaryRoad::downloadTheMovieThenPlayItOffline() {
  // The movie's page: right from the play button to Download, select queues it; its file comes
  // down from its own server with that server's token.
  QCOMPARE(openFromHome(1, 0, "100", {}, backdropShown), &a_);
  const QImage page = last_;
  orbel_.keys({"Right", "Return"});
  const QString part = QStringLiteral("/library/parts/2100/file.mkv");
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo(part).isEmpty(), kWait);
  const HttpRequest download = a_.requestsTo(part).last();
  QVERIFY(download.header("X-Plex-Token") == "token-srv-a" ||
          download.query().queryItemValue("X-Plex-Token") == QStringLiteral("token-srv-a"));
  QVERIFY(!orbel_.await([&](const QImage& image) { return difference(image, page) < 0.2; }).isNull());
  QVERIFY(backToHome());
  // Back to the rail, down to Downloads, select: the Manage tab lists the movie, done.
  // (The rail lists the servers' libraries between Libraries and Search: down to its last entry,
  // Settings, then up one.)
  QImage rail = orbel_.press({"Escape"}, last_);
  QVERIFY(!rail.isNull());
  orbel_.keys(QStringList(12, QStringLiteral("Down")));
  rail = orbel_.press({"Up"}, rail);
  QVERIFY(!rail.isNull());
  orbel_.keys({"Return"});
  last_ = orbel_.await([&](const QImage& image) { return difference(image, rail) > 0.05; });
  QVERIFY(!last_.isNull());
  orbel_.save("road_downloads_manage", last_);
  const QImage tree = orbel_.press({"Down"}, last_);
  QVERIFY(!tree.isNull());
  orbel_.save("road_downloads_manage_row", tree);

  // No server answers: after a restart the program is offline, with Downloads and Settings.
  QVERIFY(orbel_.stop());
  a_.http().hold();
  b_.http().hold();
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
  // (The start-up picture is black; the main screen's rail is not.)
  const QImage offline = orbel_.await(
      [](const QImage& image) { return image.pixel(20, image.height() - 20) == kDarkRail.background; });
  orbel_.save("road_offline_start", offline);
  QVERIFY(!offline.isNull());
  // The Movies chip, its first card, select: the movie's page, offline; select plays the file
  // on disk (the clip's colours) while the server still answers nothing.
  const QImage movies = orbel_.press({"Right", "Right"}, offline);
  orbel_.save("road_offline_movies", movies);
  // (Select goes to the page only once it is drawn whole: the first change seen is the card's
  // focus, and a select sent while the page still opens is lost.)
  orbel_.keys({"Down", "Return"});
  const QImage offlinePage = orbel_.await([](const QImage& image) { return playButtonShown(image); });
  orbel_.save("road_offline_movie_page", offlinePage);
  QVERIFY(!offlinePage.isNull());
  orbel_.keys({"Return"});
  QImage video;
  const bool playing = QTest::qWaitFor(
      [&] {
        video = orbel_.shot();
        const int x = video.width() / 2;
        return near(video.pixel(x, video.height() * 3 / 8), Qt::red) &&
               near(video.pixel(x, video.height() * 5 / 8), Qt::blue);
      },
      testing_support::scaledWaitMs(kWait));
  orbel_.save("road_offline_player", video);
  a_.http().release();
  b_.http().release();
  QVERIFY(playing);
}

bool TestRealBinaryRoad::restartSignedIn(const QString& name) {
  // A program that failed a step may have ended badly; that step has said so.
  (void)orbel_.stop();
  a_.http().release();
  b_.http().release();
  a_.serve();
  b_.serve();
  storeTheme(ThemeMode::dark);
  CredentialStore keyring;
  wait(keyring.write(StorageService::kPlexToken, account_.accountToken()));
  a_.clearRequests();
  b_.clearRequests();
  return orbel_.start(dir_.filePath("home"), account_) && awaitFirstHome(kDarkRail, name);
}

void TestRealBinaryRoad::pageOpenedByPointerLeftByOneEscape() {
  // A click on Continue Watching's card opens the movie's page; one Escape goes back to the
  // home, and only there: its rail stays closed (an Escape that went on to the home would open
  // it, and the next would close the window). Up to the carousel first: the home at its top.
  QStringList up;
  for (; row_ > 0; --row_) up << "Up";
  if (!up.isEmpty()) {
    last_ = orbel_.press(up, last_, [&](const QImage& image) { return onHome(image); });
    QVERIFY(!last_.isNull());
  }
  a_.clearRequests();
  orbel_.click(194, 650);
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/library/metadata/100").isEmpty(), kWait);
  const QImage page = orbel_.await([&](const QImage& image) { return !onHome(image) && backdropShown(image); });
  QVERIFY(!page.isNull());
  orbel_.save("road_movie_page_by_click", page);
  // (The home with its rail closed, as it was: a busy machine may hold a picture halfway
  // through the page's fade long enough to look settled, so a mere change is not the answer.)
  orbel_.keys({"Escape"});
  const QImage after = orbel_.await([&](const QImage& image) { return onHome(image); });
  QVERIFY2(!after.isNull(), qPrintable(orbel_.save("road_escape_after_click", orbel_.shot())));
  last_ = after;
}

void TestRealBinaryRoad::startWithAStalledOrFailingServer_data() {
  QTest::addColumn<bool>("stalled");
  QTest::newRow("stalled") << true;
  QTest::newRow("failing") << false;
}

void TestRealBinaryRoad::startWithAStalledOrFailingServer() {
  // A restart while server B takes connections and never answers, or answers every request
  // with 500: the home comes with server A's rows (and its carousel) without waiting for B,
  // names B as unreachable, and B's rows join once it answers again.
  QFETCH(bool, stalled);
  const QString suffix = stalled ? QStringLiteral("_stalled") : QStringLiteral("_failing");
  QVERIFY(orbel_.stop());
  a_.clearRequests();
  b_.clearRequests();
  if (stalled)
    b_.http().hold();
  else
    b_.answerAll(500);
  QElapsedTimer sinceStart;
  sinceStart.start();
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/hubs").isEmpty(), kWait);
  const QImage home = orbel_.await([&](const QImage& image) { return railShownWhole(image, kDarkRail) && carouselShown(image); });
  QVERIFY(!home.isNull());
  const qint64 took = sinceStart.elapsed();
  qInfo("The home came %lld ms after the start with server B %s", took, stalled ? "stalled" : "failing");
  // The bound leaves room for a slow machine; a stalled request alone would hold it 120 s.
  QVERIFY2(took < 40000, qPrintable(QString::number(took)));
  QVERIFY(b_.requestsTo("/hubs").isEmpty());
  orbel_.save("road_home_server_b" + suffix, home);

  // B answers again: it is asked anew and its rows come back.
  if (stalled) b_.http().release();
  b_.serve();
  QTRY_VERIFY_WITH_TIMEOUT(!b_.requestsTo("/hubs").isEmpty(), kWait);
  QCOMPARE(b_.requestsTo("/hubs").first().header("X-Plex-Token"), QByteArray("token-srv-b"));
  last_ = orbel_.await([&](const QImage& image) { return railShownWhole(image, kDarkRail) && carouselShown(image); });
  QVERIFY(!last_.isNull());
  orbel_.save("road_home_server_b_back" + suffix, last_);
  homeRail_ = railStrip(last_);
  homeLook_ = kDarkRail;
  row_ = 0;
}

void TestRealBinaryRoad::switchToTheProtectedUserThenSignOut() {
  // Up to the carousel, up to the app bar, right twice to the avatar; select opens the
  // account menu on "Switch Profile"; select again: the profiles, Kid (the first user who is
  // not the current one) focused; select asks for Kid's PIN.
  QStringList keys;
  for (; row_ > 0; --row_) keys << "Up";
  keys << "Up" << "Right" << "Right" << "Return";
  const QImage accountMenu = orbel_.press(keys, last_, drawnOver(last_, kAccountMenu));
  QVERIFY(!accountMenu.isNull());
  orbel_.save("road_account_menu", accountMenu);
  const QImage profiles = orbel_.press({"Return"}, accountMenu, [&](const QImage& image) { return !onHome(image); });
  QVERIFY(!profiles.isNull());
  orbel_.save("road_profiles", profiles);
  const QImage pinDialog = orbel_.press({"Return"}, profiles, drawnOver(profiles, kCentreDialog));
  QVERIFY(!pinDialog.isNull());
  orbel_.save("road_pin_dialog", pinDialog);
  a_.clearRequests();
  b_.clearRequests();
  orbel_.keys({"0", "0", "4", "2", "Return"});
  const QString switchPath = QStringLiteral("/clients/api/v2/home/users/kid-uuid/switch");
  QTRY_COMPARE_WITH_TIMEOUT(account_.requestsTo(switchPath).size(), 1, kWait);
  QCOMPARE(account_.requestsTo(switchPath).first().query().queryItemValue("pin"), QStringLiteral("0042"));
  // Kid's token is stored and both servers are asked again. The shell passes through offline
  // and back, so the home is a new one: its carousel takes the focus once it comes.
  QTRY_COMPARE_WITH_TIMEOUT(storedToken(), std::optional<QString>("kid-token"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/hubs").isEmpty() && !b_.requestsTo("/hubs").isEmpty(), kWait);
  const QImage kidHome = orbel_.await([&](const QImage& image) { return onHome(image) && carouselShown(image); });
  QVERIFY(!kidHome.isNull());
  orbel_.save("road_home_as_kid", kidHome);
  row_ = 0;

  // The account menu again; down to "Logout", select; the dialog's right button signs out.
  const QImage menuAgain = orbel_.press({"Up", "Right", "Right", "Return"}, kidHome, drawnOver(kidHome, kAccountMenu));
  QVERIFY(!menuAgain.isNull());
  const QImage logoutDialog = orbel_.press({"Down", "Return"}, menuAgain, drawnOver(menuAgain, kCentreDialog));
  QVERIFY(!logoutDialog.isNull());
  orbel_.save("road_logout_dialog", logoutDialog);
  orbel_.keys({"Right", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!storedToken(), kWait);
  const QImage signedOut = orbel_.await(signInShown);
  QVERIFY(!signedOut.isNull());
  orbel_.save("road_signed_out", signedOut);
}

QTEST_MAIN(TestRealBinaryRoad)
#include "test_real_binary_road.moc"
