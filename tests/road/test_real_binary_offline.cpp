// The real program (build/bin/orbel, a process of its own) driven by keys alone through what a
// user does before going away from the network and after coming back: a movie and an episode
// downloaded from their item menus, their progress watched in the Downloads tab; both
// servers switched off, which a search finds out, so the program goes offline with Downloads and
// Settings only; the downloaded episode played from its file, the show marked watched and the
// movie marked watched then unwatched while offline, each card showing its mark at once; both
// servers switched on again, after which each receives, once, what was done offline (the
// request log is checked field by field). The pictures are kept as artefacts.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <xcb/xcb.h>

#include "fake_account_service.h"
#include "database/app_database.h"
#include "fake_plex_server.h"
#include "home_fixture.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "test_clip.h"
#include "wait_task.h"
#include "real_program.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using testing_support::StreamedBody;

using namespace real_program;

namespace {

const QString kEpisodePart = QStringLiteral("/library/parts/2101/file.mkv");
const QString kMoviePart = QStringLiteral("/library/parts/2100/file.mkv");

// The rail of the offline main screen: two entries (Downloads, Settings) and nothing below
// them, where the online rail has Search, Downloads and Settings.
bool offlineRail(const QImage& image) {
  const QRgb background = kDarkRail.background;
  if (image.pixel(20, image.height() - 20) != background) return false;
  const auto hasIcon = [&](int centreY) {
    for (int y = centreY - 8; y <= centreY + 8; ++y)
      for (int x = 32; x <= 48; ++x)
        if (near(image.pixel(x, y), QColor(0x9a, 0x9a, 0x9a), 70) && image.pixel(x, y) != background) return true;
    return false;
  };
  for (int y = 130; y < image.height() - 40; ++y)
    for (int x = 24; x <= 56; ++x)
      if (image.pixel(x, y) != background) return false;
  return hasIcon(93);
}

// The page `left` again, drawn whole as it was left: a page coming back fades in over the one
// going (which also slides away), so a picture halfway differs from both in most of its pixels;
// one with only a mark or a progress bar changed is the page itself.
Wanted backTo(const QImage& left) {
  return [left](const QImage& image) { return difference(image, left) < 0.05; };
}

// The main screen with its rail collapsed beside a tab (the rail's background at its left edge,
// the tab's right of it), not the rail opened over the content.
bool railCollapsed(const QImage& image) {
  const int y = image.height() - 20;
  return image.pixel(20, y) == kDarkRail.background && image.pixel(90, y) != kDarkRail.background;
}

// Where the first card of Continue Watching stands once the home has scrolled to it: the left
// edge of its focus ring (light on the dark page), and the page right of the card.
const QRectF kRingEdge(0.065, 0.5, 0.008, 0.45);
const QRectF kRightOfCard(0.25, 0.47, 0.75, 0.53);

// The card focused and scrolled into place: its ring's edge runs down most of that strip (the
// artwork coming in or the backdrop above change nothing there).
bool firstCardFocused(const QImage& image) {
  const QImage edge = part(image, kRingEdge);
  int light = 0;
  for (int y = 0; y < edge.height(); ++y) {
    bool lit = false;
    for (int x = 0; x < edge.width(); ++x) lit = lit || qGray(edge.pixel(x, y)) > 200;
    light += lit;
  }
  return light > edge.height() * 3 / 4;
}

// An error notice at the bottom of the window: its red bar under the middle.
bool errorNoticeShown(const QImage& image) {
  const QColor red = QColor(0xF4, 0x43, 0x36).darker(120);
  const int y = image.height() - 24 - 12;
  for (int x = image.width() / 2 - 150; x <= image.width() / 2 + 150; x += 30)
    if (!near(image.pixel(x, y), red, 40)) return false;
  return true;
}

// The watched check on the first card of a Downloads grid: a light disc at its top right.
bool firstCardWatched(const QImage& image) {
  int light = 0;
  for (int y = 80; y < 104; ++y)
    for (int x = 292; x < 316; ++x) light += qGray(image.pixel(x, y)) > 200;
  return light > 250;
}

// The scrobbles a server received, by rating key, in order.
QStringList scrobbledKeys(const FakePlexServer& server) {
  QStringList keys;
  for (const HttpRequest& r : server.requestsTo(QStringLiteral("/:/scrobble"))) keys << r.query().queryItemValue("key");
  return keys;
}

// A program of its own, apart from the walk's, that was offline when it last ran: its home
// holds watch marks queued then (per server id, in the order made), its account lists two
// servers, Charlie and Delta, both switched off when it starts. It starts signed in and offline.
// "Show A" on `server`: one season ("50") of three episodes "Chapter 1-3", keyed from
// `firstEpisodeKey`, each `episodeMs` long when given. Returns the show, for a hub.
json addShowA(FakePlexServer& server, int firstEpisodeKey, int episodeMs = 0) {
  json show = HomeFixture::withGuid(FakePlexServer::show("40", "Show A"), 21);
  show["childCount"] = 1;
  show["leafCount"] = 3;
  server.addItem(show);
  json season = FakePlexServer::season("50", "40", 1);
  season["parentTitle"] = "Show A";
  season["leafCount"] = 3;
  server.addItem(season);
  server.setChildren("40", json::array({season}));
  json episodes = json::array();
  for (int e = 1; e <= 3; ++e) {
    json episode = FakePlexServer::episode(QString::number(firstEpisodeKey + e - 1), "50", "40", e);
    episode["title"] = "Chapter " + std::to_string(e);
    episode["parentTitle"] = "Season 1";
    episode["grandparentTitle"] = "Show A";
    if (episodeMs > 0) {
      episode["duration"] = episodeMs;
      episode["Media"][0]["duration"] = episodeMs;
    }
    server.addItem(episode);
    episodes.push_back(episode);
  }
  server.setChildren("50", episodes);
  return show;
}

struct SyncBack {
  QTemporaryDir dir;
  FakeAccountService account;
  FakePlexServer charlie{QStringLiteral("token-srv-c")};
  FakePlexServer delta{QStringLiteral("token-srv-d")};
  Program program;

  QString home() const { return dir.filePath("home"); }

  bool prepare(const QList<QPair<QString, QString>>& marks) {
    if (!dir.isValid() || !account.start() || !charlie.start() || !delta.start()) return false;
    charlie.setMachineIdentifier(QStringLiteral("srv-c"));
    delta.setMachineIdentifier(QStringLiteral("srv-d"));
    HomeFixture::serveServerA(charlie);
    HomeFixture::serveServerB(delta);
    account.setResources(json::array({serverResource(QStringLiteral("Charlie"), QStringLiteral("srv-c"), charlie),
                                      serverResource(QStringLiteral("Delta"), QStringLiteral("srv-d"), delta)}));
    {
      AppDatabase database(home() + QStringLiteral("/data/Orbel/Orbel"), home() + QStringLiteral("/documents"));
      for (const auto& [serverId, ratingKey] : marks) database.insertWatchAction(QStringLiteral("watched"), ratingKey, serverId);
    }
    if (!storeStartSettings(home(), ThemeMode::dark)) return false;
    storeSignedIn(account);
    charlie.refuse();
    delta.refuse();
    return true;
  }
};

}  // namespace

class TestRealBinaryOffline : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void downloadGoOfflineWatchAndSyncBack();
  void syncBackThroughARefusedSignIn();
  void syncBackPastAStalledServer();
  void downloadsFromItemMenusByPointer();

 private:
  void serveServers();
  // The home with its carousel, both servers asked for their hubs.
  bool awaitHome(const QString& name);
  bool onHome(const QImage& image) const { return difference(railStrip(image), homeRail_) < 0.01; }
  // From the home's content: Back to the rail, to `fromBottom` entries above its last one
  // (Settings), select: the tab's picture.
  QImage railEntry(int fromBottom);
  // The files under the program's downloads folder with this extension.
  QStringList downloadedFiles() const;

  QTemporaryDir dir_;
  QByteArray clip_;
  FakeAccountService account_;
  FakePlexServer a_{QStringLiteral("token-srv-a")};
  FakePlexServer b_{QStringLiteral("token-srv-b")};
  Program orbel_;
  QImage homeRail_;
  QImage last_;
};

void TestRealBinaryOffline::serveServers() {
  HomeFixture::serveServerA(a_);
  HomeFixture::serveServerB(b_);
  json alpha = HomeFixture::movie("100", "Alpha Movie", 11, 300);
  alpha["duration"] = 20000;
  alpha["Media"][0]["duration"] = 20000;
  a_.addItem(alpha);
  a_.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array({alpha})}}));
  b_.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array()}}));
  player_testing::serveClipParts(a_, clip_);
  const json bravo = HomeFixture::movie("100", "Bravo Movie", 13);
  b_.addItem(bravo);
  const json movies[] = {json::array({alpha, HomeFixture::movie("102", "Another Movie", 12)}),
                         json::array({bravo, HomeFixture::movie("104", "Bravo Two", 14)})};
  // Each server: a TV hub with a show of one season of three episodes, after its movies (the
  // rows come in the order the servers answer, so the walk takes the show from either). The
  // first episode's file comes down only as far as the test lets it.
  FakePlexServer* servers[] = {&a_, &b_};
  for (int i = 0; i < 2; ++i) {
    FakePlexServer& server = *servers[i];
    server.route("GET", "/photo/:/transcode", HomeFixture::artwork);
    const json show = addShowA(server, 101, 20000);
    server.route("GET", "/hubs",
                 FakePlexServer::container(
                     {{"Hub", json::array({HomeFixture::hub("home.movies.recent", "Recently Added Movies", movies[i]),
                                           FakePlexServer::hub("home.television.recent", "Recently Added TV", "show",
                                                               json::array({show}), false)})}}));
    StreamedBody paced;
    paced.body = clip_;
    paced.paced = true;
    paced.requiredToken = server.token();
    server.http().routeStream(kEpisodePart, paced);
    // Whatever is sent while offline is accepted when the servers are back.
    server.route("GET", "/:/scrobble", json::object());
    server.route("GET", "/:/unscrobble", json::object());
    server.route("POST", "/:/timeline", json::object());
  }
}

void TestRealBinaryOffline::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "ffmpeg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
  QVERIFY(dir_.isValid());
  const QString clipPath = player_testing::makeTestClip(dir_.path(), 20);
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
  account_.setResources(json::array({serverResource(QStringLiteral("Alpha"), QStringLiteral("srv-a"), a_),
                                     serverResource(QStringLiteral("Bravo"), QStringLiteral("srv-b"), b_)}));
  // The PIN is claimed at its second check.
  account_.setPinClaim(2, account_.accountToken());

  QVERIFY(keyRepeatOff());

  QVERIFY(storeStartSettings(dir_.filePath("home"), ThemeMode::dark));
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
}

void TestRealBinaryOffline::cleanupTestCase() { QVERIFY(orbel_.stop()); }

bool TestRealBinaryOffline::awaitHome(const QString& name) {
  if (!QTest::qWaitFor([&] { return !a_.requestsTo("/hubs").isEmpty() && !b_.requestsTo("/hubs").isEmpty(); },
                       testing_support::scaledWaitMs(kWait)))
    return false;
  last_ = orbel_.await([&](const QImage& image) { return railShownWhole(image, kDarkRail) && carouselShown(image); });
  if (last_.isNull()) return false;
  orbel_.save(name, last_);
  homeRail_ = railStrip(last_);
  return true;
}

QImage TestRealBinaryOffline::railEntry(int fromBottom) {
  // The rail lists the servers' libraries between Libraries and Search: down to its last entry,
  // Settings, then up.
  QImage rail = orbel_.press({"Escape"}, last_);
  if (rail.isNull()) return {};
  orbel_.keys(QStringList(12, QStringLiteral("Down")));
  if (fromBottom > 0) rail = orbel_.press(QStringList(fromBottom, QStringLiteral("Up")), rail);
  if (rail.isNull()) return {};
  orbel_.keys({"Return"});
  return orbel_.await([&](const QImage& image) { return difference(image, rail) > 0.05 && railCollapsed(image); });
}

QStringList TestRealBinaryOffline::downloadedFiles() const {
  QStringList files;
  QDirIterator it(dir_.filePath("home"), {QStringLiteral("*.mkv")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

void TestRealBinaryOffline::downloadGoOfflineWatchAndSyncBack() {
  QElapsedTimer walk;
  walk.start();
  // Sign-in: "Sign in with Plex", down, select; the PIN is claimed and the home comes.
  QVERIFY(!orbel_.await(signInShown).isNull());
  orbel_.keys({"Down", "Return"});
  QVERIFY(awaitHome("offline_walk_1_home"));

  // Server A's movie from Continue Watching: its card, the menu key, down to "Download" (after
  // "Mark as Watched", "Remove from Continue Watching" and "File Info"), select; its file comes
  // down whole (one transfer runs at a time, so it goes first), and the menu leaves the home
  // as it was with the card focused.
  const QImage card = orbel_.press({"Down"}, last_, [&](const QImage& image) { return onHome(image) && firstCardFocused(image); });
  QVERIFY(!card.isNull());
  orbel_.save("offline_walk_1_card", card);
  // By keys the menu opens over the card's centre and reaches right of it, where nothing else
  // changes meanwhile (the card's own artwork may still come in).
  const QRectF besideCard(0.27, 0.47, 0.13, 0.22);
  const QImage movieMenu = orbel_.press({"Menu"}, card, [&](const QImage& image) {
    return difference(part(image, besideCard), part(card, besideCard)) > 0.03;
  });
  QVERIFY(!movieMenu.isNull());
  orbel_.save("offline_walk_1_movie_menu", movieMenu);
  orbel_.keys({"Down", "Down", "Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo(kMoviePart).isEmpty(), kWait);
  QCOMPARE(a_.requestsTo(kMoviePart).last().query().queryItemValue("X-Plex-Token"), a_.token());
  QVERIFY(a_.requestsTo("/:/scrobble").isEmpty());
  // The rows as they were, the card focused and no menu over them (the hero's backdrop above
  // and the card's artwork may have come in meanwhile).
  last_ = orbel_.await([&](const QImage& image) {
    return onHome(image) && firstCardFocused(image) &&
           difference(part(image, kRightOfCard), part(card, kRightOfCard)) < 0.05;
  });
  QVERIFY(!last_.isNull());

  // The TV hub of the first server to answer (two rows down, after its movies): the show's
  // page; down three times to the seasons, select: the season, its first episode focused; its menu,
  // down to "Download", select.
  a_.clearRequests();
  b_.clearRequests();
  orbel_.keys({"Down", "Down", "Return"});
  FakePlexServer* showServer = nullptr;
  QVERIFY(QTest::qWaitFor(
      [&] {
        for (FakePlexServer* server : {&a_, &b_})
          if (!server->requestsTo("/library/metadata/40/children").isEmpty()) showServer = server;
        return showServer != nullptr;
      },
      testing_support::scaledWaitMs(kWait)));
  const QImage show = orbel_.await(
      [&](const QImage& image) { return !onHome(image) && backdropShown(image) && playButtonShown(image); });
  QVERIFY(!show.isNull());
  // Down three times: the small buttons under the play button, the overview, then the seasons
  // row (the page scrolls to it), as it will be found again.
  const QImage showSeasons = orbel_.press({"Down", "Down", "Down"}, show, backdropShown);
  QVERIFY(!showSeasons.isNull());
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!showServer->requestsTo("/library/metadata/50/children").isEmpty(), kWait);
  const QImage season =
      orbel_.await([&](const QImage& image) { return difference(image, show) > 0.3 && seasonShown(image); });
  QVERIFY(!season.isNull());
  const QImage menu = orbel_.press({"Menu"}, season, drawnOver(season, kItemMenu));
  QVERIFY(!menu.isNull());
  orbel_.save("offline_walk_2_episode_menu", menu);
  orbel_.keys({"Down", "Down", "Down", "Down", "Return"});
  // The episode's file is asked for with its server's token (the stream refuses any other);
  // its first third comes down.
  QTRY_VERIFY_WITH_TIMEOUT(!showServer->requestsTo(kEpisodePart).isEmpty(), kWait);
  QCOMPARE(showServer->requestsTo(kEpisodePart).last().query().queryItemValue("X-Plex-Token"), showServer->token());
  QTRY_VERIFY_WITH_TIMEOUT(showServer->http().openStreams() == 1, kWait);
  QVERIFY(showServer->http().pump(clip_.size() / 3) > 0);

  // Back to the show page, to the home, once the menu has gone and its episode has the focus
  // again (its row marked; the row may now carry the download's mark).
  const QImage seasonAgain = orbel_.await([&](const QImage& image) {
    return seasonShown(image) && difference(part(image, kItemMenu), part(season, kItemMenu)) < 0.1;
  });
  QVERIFY(!seasonAgain.isNull());
  orbel_.keys({"Escape"});
  QVERIFY(!orbel_.await(backTo(showSeasons)).isNull());
  orbel_.keys({"Escape"});
  last_ = orbel_.await([&](const QImage& image) { return onHome(image); });
  QVERIFY(!last_.isNull());

  // The Downloads tab (above Settings): the movie done, the show's episode a third of the way.
  const QImage partly = railEntry(1);
  QVERIFY(!partly.isNull());
  orbel_.save("offline_walk_3_downloads_in_progress", partly);
  // Another third: the tab follows; the rest: the tab shows it done.
  QVERIFY(showServer->http().pump(clip_.size() / 3) > 0);
  const QImage further = orbel_.await([&](const QImage& image) { return difference(image, partly) > 0.0005; });
  QVERIFY(!further.isNull());
  orbel_.save("offline_walk_3_downloads_further", further);
  QVERIFY(showServer->http().pump(clip_.size()) > 0);
  last_ = orbel_.await([&](const QImage& image) { return difference(image, further) > 0.0005; });
  QVERIFY(!last_.isNull());
  orbel_.save("offline_walk_4_downloads_done", last_);
  QTRY_COMPARE_WITH_TIMEOUT(downloadedFiles().size(), 2, kWait);
  for (const QString& file : downloadedFiles()) QCOMPARE(QFileInfo(file).size(), qint64(clip_.size()));

  // Both servers switched off. A search (the rail's Search, a letter) finds neither: the
  // program goes offline, with Downloads and Settings only.
  a_.refuse();
  b_.refuse();
  const QImage search = railEntry(2);
  QVERIFY(!search.isNull());
  orbel_.keys({"a"});
  QElapsedTimer offlineFor;
  const QImage offline = orbel_.await(offlineRail);
  offlineFor.start();
  QVERIFY2(!offline.isNull(), "the program did not go offline");
  qInfo("offline after %lld ms of the walk", walk.elapsed());
  orbel_.save("offline_walk_5_offline", offline);

  // The lost connection put the focus on the rail's Downloads entry: right into the Manage list,
  // up to its chip, right to the TV Shows chip, its show; down three times to the seasons, select:
  // the season; select plays its first episode from its file on disk (the clip's colours) while
  // the servers are off.
  // Right lands on the list's first row (lit across the list), or on the chip while the list is
  // still being made.
  const QImage entered = orbel_.press({"Right"}, offline);
  QVERIFY(!entered.isNull());
  QImage manageChip = entered;
  if (qGray(entered.pixel(640, 104)) > 40) {
    manageChip = orbel_.press({"Up"}, entered);
    QVERIFY(!manageChip.isNull());
  }
  const QImage shows = orbel_.press({"Right"}, manageChip);
  QVERIFY(!shows.isNull());
  orbel_.save("offline_walk_6_offline_shows", shows);
  const QImage showCard = orbel_.press({"Down"}, shows);
  QVERIFY(!showCard.isNull());
  orbel_.keys({"Return"});
  const QImage showOffline =
      orbel_.await([&](const QImage& image) { return difference(image, showCard) > 0.1 && playButtonShown(image); });
  QVERIFY(!showOffline.isNull());
  orbel_.save("offline_walk_7_offline_show", showOffline);
  const QImage showOfflineSeasons = orbel_.press({"Down", "Down", "Down"}, showOffline);
  QVERIFY(!showOfflineSeasons.isNull());
  orbel_.keys({"Return"});
  const QImage seasonOffline = orbel_.await(
      [&](const QImage& image) { return difference(image, showOfflineSeasons) > 0.1 && seasonShown(image); });
  QVERIFY(!seasonOffline.isNull());
  orbel_.save("offline_walk_8_offline_season", seasonOffline);
  orbel_.keys({"Return"});
  const auto clipShown = [](const QImage& image) {
    const int x = image.width() / 2;
    return near(image.pixel(x, image.height() * 3 / 8), Qt::red) && near(image.pixel(x, image.height() * 5 / 8), Qt::blue);
  };
  QImage video;
  QTRY_VERIFY_WITH_TIMEOUT(clipShown(video = orbel_.shot()), kWait);
  orbel_.save("offline_walk_9_offline_player", video);
  // Once the controls hide (the video's red reaches the top edge), Back shows them, space
  // pauses and Back leaves the player: the position is kept for the server.
  const auto topRed = [](const QImage& image) { return near(image.pixel(image.width() / 2, 4), Qt::red, 40); };
  const QImage hidden = orbel_.await(topRed);
  QVERIFY(!hidden.isNull());
  const QImage controls = orbel_.press({"Escape"}, hidden, [&](const QImage& image) { return !topRed(image); });
  QVERIFY(!controls.isNull());
  orbel_.keys({"space"});
  orbel_.keys({"Escape"});
  const QImage seasonAfter =
      orbel_.await([&](const QImage& image) { return seasonShown(image) && backTo(seasonOffline)(image); });
  QVERIFY(!seasonAfter.isNull());

  // Back to the show, to the Downloads tab's TV Shows, its card focused again; its menu:
  // "Mark as watched", select: the card shows its check at once.
  orbel_.keys({"Escape"});
  const QImage showAfter = orbel_.await(backTo(showOfflineSeasons));
  QVERIFY(!showAfter.isNull());
  orbel_.keys({"Escape"});
  last_ = orbel_.await([&](const QImage& image) { return railCollapsed(image) && backTo(showCard)(image); });
  QVERIFY(!last_.isNull());
  QVERIFY(!firstCardWatched(last_));
  const QImage showMenu = orbel_.press({"Menu"}, last_);
  QVERIFY(!showMenu.isNull());
  orbel_.save("offline_walk_11_offline_show_menu", showMenu);
  orbel_.keys({"Return"});
  last_ = orbel_.await([&](const QImage& image) { return firstCardWatched(image) && backTo(showCard)(image); });
  QVERIFY2(!last_.isNull(), "the show's card shows no check");
  orbel_.save("offline_walk_12_offline_marked", last_);

  // Back to the chips, right to Movies, down to its movie: marked watched from its menu, its
  // card shows the check at once; its menu then offers the other mark, which takes the check
  // away again (only the last mark is kept for the server).
  const QImage chips = orbel_.press({"Escape"}, last_);
  QVERIFY(!chips.isNull());
  const QImage movies = orbel_.press({"Right"}, chips);
  QVERIFY(!movies.isNull());
  const QImage movieCard = orbel_.press({"Down"}, movies);
  QVERIFY(!movieCard.isNull());
  QVERIFY(!firstCardWatched(movieCard));
  const QImage markMenu = orbel_.press({"Menu"}, movieCard);
  QVERIFY(!markMenu.isNull());
  orbel_.keys({"Return"});
  const QImage movieMarked =
      orbel_.await([&](const QImage& image) { return firstCardWatched(image) && backTo(movieCard)(image); });
  QVERIFY2(!movieMarked.isNull(), "the movie's card shows no check");
  orbel_.save("offline_walk_12_offline_movie_marked", movieMarked);
  const QImage unmarkMenu = orbel_.press({"Menu"}, movieMarked);
  QVERIFY(!unmarkMenu.isNull());
  orbel_.save("offline_walk_12_offline_movie_menu", unmarkMenu);
  orbel_.keys({"Return"});
  last_ = orbel_.await([&](const QImage& image) { return !firstCardWatched(image) && backTo(movieCard)(image); });
  QVERIFY2(!last_.isNull(), "the movie's card kept its check");
  orbel_.save("offline_walk_12_offline_movie_unmarked", last_);

  // Both servers switched on: the program finds them again by itself (it asks servers it lost
  // again and again, each time waiting twice as long, from 10 s on) and sends each, once, what
  // was done offline: the episode's position as a stopped timeline, the show's mark as a
  // scrobble, both with that server's token.
  QVERIFY(a_.start());
  QVERIFY(b_.start());
  // Its next question after the switch comes at most twice the time offline so far later.
  const int backWithin = int(2 * offlineFor.elapsed()) + kWait;
  const auto timelines = [&] {
    return count(showServer->requests(), [](const HttpRequest& r) { return r.path() == QLatin1String("/:/timeline"); });
  };
  const auto scrobbles = [&] {
    return count(showServer->requests(), [](const HttpRequest& r) { return r.path() == QLatin1String("/:/scrobble"); });
  };
  QTRY_VERIFY_WITH_TIMEOUT(timelines() > 0 && scrobbles() > 0, backWithin);
  qInfo("back online %lld ms after going offline", offlineFor.elapsed());
  // The program is online again, its whole rail back; each action came once.
  last_ = orbel_.await([](const QImage& image) {
    return !offlineRail(image) && image.pixel(20, image.height() - 20) == kDarkRail.background;
  });
  QVERIFY(!last_.isNull());
  orbel_.save("offline_walk_13_online_again", last_);
  QCOMPARE(timelines(), 1);
  QCOMPARE(scrobbles(), 1);
  const HttpRequest timeline = *std::find_if(showServer->requests().begin(), showServer->requests().end(),
                                             [](const HttpRequest& r) { return r.path() == QLatin1String("/:/timeline"); });
  QCOMPARE(timeline.method, QByteArray("POST"));
  const QUrlQuery fields = timeline.query();
  QCOMPARE(fields.queryItemValue("ratingKey"), QStringLiteral("101"));
  QCOMPARE(fields.queryItemValue("key", QUrl::FullyDecoded), QStringLiteral("/library/metadata/101"));
  QCOMPARE(fields.queryItemValue("state"), QStringLiteral("stopped"));
  const qint64 time = fields.queryItemValue("time").toLongLong(), duration = fields.queryItemValue("duration").toLongLong();
  QVERIFY2(time > 0 && time < duration, qPrintable(fields.toString()));
  QVERIFY2(qAbs(duration - 20000) <= 1000, qPrintable(fields.toString()));
  QCOMPARE(timeline.header("X-Plex-Token"), showServer->token().toUtf8());
  const HttpRequest scrobble = showServer->requestsTo("/:/scrobble").first();
  QCOMPARE(scrobble.method, QByteArray("GET"));
  QCOMPARE(scrobble.query().queryItemValue("key"), QStringLiteral("40"));
  QCOMPARE(scrobble.query().queryItemValue("identifier"), QStringLiteral("com.plexapp.plugins.library"));
  QCOMPARE(scrobble.header("X-Plex-Token"), showServer->token().toUtf8());
  // The movie's last mark reached its server once, the one before it never.
  QTRY_COMPARE_WITH_TIMEOUT(a_.requestsTo("/:/unscrobble").size(), 1, kWait);
  QCOMPARE(a_.requestsTo("/:/unscrobble").first().query().queryItemValue("key"), QStringLiteral("100"));
  QVERIFY(!scrobbledKeys(a_).contains(QStringLiteral("100")));
  QVERIFY(b_.requestsTo("/:/unscrobble").isEmpty());
  // Nothing else went to the other server.
  FakePlexServer* other = showServer == &a_ ? &b_ : &a_;
  QCOMPARE(count(other->requests(), [](const HttpRequest& r) {
             return r.path() == QLatin1String("/:/timeline") || r.path() == QLatin1String("/:/scrobble");
           }),
           0);
}

void TestRealBinaryOffline::syncBackThroughARefusedSignIn() {
  // Back online, Charlie answers but refuses the sign-in for marks: its two marks are sent no
  // further than the first refusal, nothing is counted against them, the user is told; Delta's
  // mark goes through. Started again with Charlie accepting, both marks reach it, once each.
  SyncBack run;
  QVERIFY(run.prepare({{"srv-c", "101"}, {"srv-c", "102"}, {"srv-d", "100"}}));
  run.charlie.route("GET", "/:/scrobble", HttpResponse::text("sign in again", 401));
  run.delta.route("GET", "/:/scrobble", json::object());
  QVERIFY(run.program.start(run.home(), run.account, QStringLiteral("orbel_refused_sign_in")));
  const QImage offline = run.program.await(offlineRail);
  QVERIFY2(!offline.isNull(), "the program did not start offline");

  QVERIFY(run.charlie.start());
  QVERIFY(run.delta.start());
  // The servers are asked again 10 s after they were lost at the latest, twice as long after
  // each further try.
  const int backWithin = 3 * 10000 + kWait;
  QTRY_COMPARE_WITH_TIMEOUT(scrobbledKeys(run.delta), QStringList({"100"}), backWithin);
  QTRY_COMPARE_WITH_TIMEOUT(scrobbledKeys(run.charlie), QStringList({"101"}), kWait);
  const QImage told = run.program.await(errorNoticeShown);
  QVERIFY2(!told.isNull(), "no notice of the refused sign-in");
  run.program.save("offline_sync_refused_sign_in", told);
  QCOMPARE(scrobbledKeys(run.charlie), QStringList({"101"}));
  QVERIFY(run.program.stop());

  // Signed in again (the server accepts): the marks kept in the queue go at the next start.
  run.charlie.route("GET", "/:/scrobble", json::object());
  run.charlie.clearRequests();
  run.delta.clearRequests();
  QVERIFY(run.program.start(run.home(), run.account, QStringLiteral("orbel_refused_sign_in")));
  QTRY_COMPARE_WITH_TIMEOUT(scrobbledKeys(run.charlie), QStringList({"101", "102"}), kWait);
  for (const HttpRequest& r : run.charlie.requestsTo(QStringLiteral("/:/scrobble")))
    QCOMPARE(r.header("X-Plex-Token"), run.charlie.token().toUtf8());
  QVERIFY(scrobbledKeys(run.delta).isEmpty());
  QVERIFY(run.program.stop());
}

void TestRealBinaryOffline::syncBackPastAStalledServer() {
  // Back online, Charlie takes its first mark and does not answer: Delta's marks, queued after
  // Charlie's, are sent at once all the same, and nothing more goes into Charlie's silence.
  // When Charlie answers, its other marks follow, each once.
  SyncBack run;
  QVERIFY(run.prepare({{"srv-c", "101"}, {"srv-c", "102"}, {"srv-c", "103"}, {"srv-d", "100"}, {"srv-d", "104"}}));
  StreamedBody held;
  held.body = "{}";
  held.paced = true;
  run.charlie.http().routeStream(QStringLiteral("/:/scrobble"), held);
  run.delta.route("GET", "/:/scrobble", json::object());
  QVERIFY(run.program.start(run.home(), run.account, QStringLiteral("orbel_stalled_server")));
  QVERIFY2(!run.program.await(offlineRail).isNull(), "the program did not start offline");

  QVERIFY(run.charlie.start());
  QVERIFY(run.delta.start());
  const int backWithin = 3 * 10000 + kWait;
  QTRY_COMPARE_WITH_TIMEOUT(run.charlie.http().openStreams(), 1, backWithin);
  QTRY_COMPARE_WITH_TIMEOUT(scrobbledKeys(run.delta), QStringList({"100", "104"}), kWait);
  QCOMPARE(run.charlie.http().openStreams(), 1);
  QCOMPARE(scrobbledKeys(run.charlie), QStringList({"101"}));

  // Charlie answers: the next mark comes once the one before is answered.
  for (int sent = 1; sent <= 3; ++sent) {
    QTRY_COMPARE_WITH_TIMEOUT(run.charlie.http().openStreams(), 1, kWait);
    QCOMPARE(scrobbledKeys(run.charlie).size(), sent);
    QVERIFY(run.charlie.http().pump(held.body.size()) > 0);
  }
  QTRY_COMPARE_WITH_TIMEOUT(scrobbledKeys(run.charlie), QStringList({"101", "102", "103"}), kWait);
  QCOMPARE(scrobbledKeys(run.delta), QStringList({"100", "104"}));
  QVERIFY(run.program.stop());
}

void TestRealBinaryOffline::downloadsFromItemMenusByPointer() {
  // Online, by pointer alone: a movie card's menu, an episode row's menu and a season card's
  // menu each offer "Download", and each brings its files down: the movie, the third episode,
  // then the rest of its season.
  SyncBack run;
  QVERIFY(run.prepare({}));
  FakePlexServer& server = run.charlie;
  player_testing::serveClipParts(server, clip_);
  json alpha = HomeFixture::movie("100", "Alpha Movie", 11);
  server.addItem(alpha);
  const json show = addShowA(server, 111);
  server.route("GET", "/photo/:/transcode", HomeFixture::artwork);
  server.route("GET", "/hubs",
               FakePlexServer::container(
                   {{"Hub", json::array({HomeFixture::hub("home.movies.recent", "Recently Added Movies", json::array({alpha})),
                                         FakePlexServer::hub("home.television.recent", "Recently Added TV", "show",
                                                             json::array({show}), false)})}}));
  // Delta shows only its Continue Watching row, so Charlie's rows stand in one place.
  run.delta.route("GET", "/hubs", FakePlexServer::container({{"Hub", json::array()}}));
  QVERIFY(run.charlie.start());
  QVERIFY(run.delta.start());
  QVERIFY(run.program.start(run.home(), run.account, QStringLiteral("orbel_pointer_menus")));
  const auto fetched = [&](int part) {
    return !server.requestsTo(QStringLiteral("/library/parts/%1/file.mkv").arg(part)).isEmpty();
  };
  const auto changedFrom = [](const QImage& before) {
    return [before](const QImage& image) { return difference(image, before) > 0.01; };
  };

  // The home scrolled by the wheel down to the rows of server Charlie: the movie's card on top,
  // the show's below it.
  const QImage home = run.program.await([](const QImage& image) { return railShownWhole(image, kDarkRail) && carouselShown(image); });
  QVERIFY(!home.isNull());
  runTool("xdotool", {"mousemove", "640", "400", "click", "--repeat", "6", "5"});
  const QImage rows = run.program.await(changedFrom(home));
  QVERIFY(!rows.isNull());
  run.program.save("pointer_menus_1_rows", rows);

  // The movie card's menu at the pointer: "Mark as Watched", "File Info", "Download"...
  run.program.rightClick(194, 150);
  const QImage movieMenu = run.program.await(changedFrom(rows));
  QVERIFY(!movieMenu.isNull());
  run.program.save("pointer_menus_2_movie_menu", movieMenu);
  run.program.click(291, 278);
  QTRY_VERIFY_WITH_TIMEOUT(fetched(2100), kWait);

  // The show's page, scrolled to its seasons; the season's page; the third episode's menu at
  // the pointer, "Download" fifth, after the two ways to its series and season and "File Info".
  run.program.click(194, 600);
  QTRY_VERIFY_WITH_TIMEOUT(!server.requestsTo("/library/metadata/40/children").isEmpty(), kWait);
  const QImage showPage = run.program.await([&](const QImage& image) { return difference(image, rows) > 0.2; });
  QVERIFY(!showPage.isNull());
  runTool("xdotool", {"mousemove", "640", "400", "click", "--repeat", "4", "5"});
  const QImage seasons = run.program.await(changedFrom(showPage));
  QVERIFY(!seasons.isNull());
  run.program.click(139, 490);
  QTRY_VERIFY_WITH_TIMEOUT(!server.requestsTo("/library/metadata/50/children").isEmpty(), kWait);
  const QImage seasonPage = run.program.await([&](const QImage& image) { return difference(image, seasons) > 0.2; });
  QVERIFY(!seasonPage.isNull());
  run.program.rightClick(640, 300);
  const QImage episodeMenu = run.program.await(changedFrom(seasonPage));
  QVERIFY(!episodeMenu.isNull());
  run.program.save("pointer_menus_3_episode_menu", episodeMenu);
  run.program.click(738, 524);
  QTRY_VERIFY_WITH_TIMEOUT(fetched(2113), kWait);
  QVERIFY(!fetched(2111) && !fetched(2112));

  // Back on the show's page, the season card's menu: "Mark as Watched", "Shuffle Play",
  // "Download"; its other two episodes come down as well.
  run.program.keys({"Escape"});
  const QImage back = run.program.await([&](const QImage& image) { return difference(image, seasons) < 0.05; });
  QVERIFY(!back.isNull());
  run.program.rightClick(139, 490);
  const QImage seasonMenu = run.program.await(changedFrom(back));
  QVERIFY(!seasonMenu.isNull());
  run.program.save("pointer_menus_4_season_menu", seasonMenu);
  run.program.click(141, 489);
  QTRY_VERIFY_WITH_TIMEOUT(fetched(2111) && fetched(2112), kWait);
  for (const HttpRequest& r : server.requests())
    if (r.path().startsWith(QLatin1String("/library/parts/")))
      QCOMPARE(r.query().queryItemValue("X-Plex-Token"), server.token());
  QVERIFY(run.program.stop());
}

QTEST_MAIN(TestRealBinaryOffline)
#include "test_real_binary_offline.moc"
