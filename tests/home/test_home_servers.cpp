// The home controller over two fake servers and the fake TMDB: the merged, filtered and
// reordered rows with their icons and server names, the trending rows and their 6 h gate, the
// Continue Watching refresh with its 5 s gate on a manual clock, watch-state events, items of
// the same rating key on both servers kept apart (refetch, opening, backdrops), a load with no
// server online, and sign-out clearing the keyring.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "home_fixture.h"
#include "providers/user_profile_provider.h"
#include "screens/home/sign_out.h"
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "services/storage_service.h"
#include "utils/watch_state_notifier.h"
#include "wait_task.h"

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing_support::FakePlexServer;

namespace {

struct RowView {
  QString title;
  int icon;
  bool serverName;
  bool ranks;
};

QList<RowView> rowsOf(const HomeScreenState& home) {
  QList<RowView> out;
  for (const HomeRow& row : const_cast<HomeScreenState&>(home).rows()->rows())
    out.append({row.hub.title, row.icon, row.showServerName, row.showRankNumbers});
  return out;
}

QStringList titlesOf(const HomeScreenState& home) {
  QStringList titles;
  for (const RowView& row : rowsOf(home)) titles << row.title;
  return titles;
}

QStringList keysOf(const QList<PlexMetadata>& items) {
  QStringList keys;
  for (const PlexMetadata& item : items) keys << item.serverId.value_or("?") + ":" + item.ratingKey + " " + item.title;
  return keys;
}

QStringList keysOf(const QList<TrendingPair>& pairs) {
  QStringList keys;
  for (const TrendingPair& pair : pairs)
    keys << QString::number(pair.rank) + " " + pair.item.serverId.value_or("?") + ":" + pair.item.ratingKey;
  return keys;
}

int onDeckRequests(HomeFixture& f) {
  return int(f.farm.fake(0).requestsTo("/library/onDeck").size() + f.farm.fake(1).requestsTo("/library/onDeck").size());
}

int trendingRequests(HomeFixture& f) {
  int count = 0;
  for (const auto& request : f.tmdbFake.requests())
    if (request.path().contains("/trending/")) ++count;
  return count;
}

// A full load and the trending load it starts.
// A round trip to each server through the product's own client: any request sent before has
// reached its fake by then.
void flushServers(HomeFixture& f) {
  for (int i = 0; i < f.farm.size(); ++i) QVERIFY(wait(f.farm.manager().getClient(ServerFarm::id(i))->isHealthy()));
}

void loadAll(HomeFixture& f) {
  QSignalSpy trending(f.home.get(), &HomeScreenState::trendingLoadFinished);
  wait(f.home->loadContent());
  QVERIFY(trending.count() > 0 || trending.wait(testing_support::scaledWaitMs(20000)));
}

}  // namespace

class TestHomeServers : public QObject {
  Q_OBJECT
 private slots:
  void rowsFromBothServers();
  void trendingRowsAndTheirGate();
  void continueWatchingRefreshGate();
  void watchStateEvents();
  void sameRatingKeyOnBothServers();
  void noServerOnline();
  void stalledServerJoinsWhenItAnswers();
  void unreachableServerIsNamedAndComesBack();
  void emptyHomeReloadsWhenAServerComesOnline();
  void olderLoadLeavesTheNewerOneAlone();
  void homeAndLibraryRecentlyAddedShowOnce();
  void signOutLeavesNoTokenInTheKeyring();
  void signOutFailureIsReported();
};

void TestHomeServers::rowsFromBothServers() {
  HomeFixture f;
  QCOMPARE(f.connected, 2);
  QVERIFY(f.home->isLoadingOnDeck());
  loadAll(f);
  QVERIFY(!f.home->isLoadingOnDeck());
  QVERIFY(!f.home->isLoadingHubs());
  QVERIFY(f.home->errorMessage().isEmpty());
  QVERIFY(f.home->hasLoadedOnce());

  // Continue Watching: both servers, newest first, told apart by server.
  QCOMPARE(keysOf(f.home->onDeck()),
           (QStringList{"srvA:100 Alpha Movie", "srvB:100 Bravo Movie", "srvA:101 " + f.home->onDeck()[2].title}));
  // The servers' own continue-watching hubs are gone; "Recently Released Movies" follows its
  // "Recently Added Movies"; the title both servers use names its server.
  const QList<RowView> rows = rowsOf(*f.home);
  QCOMPARE(titlesOf(*f.home), (QStringList{"Continue Watching", "Recently Added Movies", "Top 10 Trending Movies",
                                           "Recently Released Movies", "Recently Added TV", "Recently Added Movies"}));
  QCOMPARE(rows[0].icon, 0xE1C4);
  QCOMPARE(rows[1].icon, 0xEFD6);
  QList<bool> serverNames;
  for (const RowView& row : rows) serverNames << row.serverName;
  QCOMPARE(serverNames, (QList<bool>{false, true, false, false, false, true}));
  QCOMPARE(f.home->hubs().last().serverId, std::optional<QString>("srvB"));
  QVERIFY(f.home->showHero());
  QCOMPARE(f.home->heroPages().size(), 3);

  // A reload keeps Continue Watching's row (same handle) and gives every hub row a new one.
  const int cwHandle = f.home->rows()->rows()[0].handle;
  const int hubHandle = f.home->rows()->rows()[1].handle;
  loadAll(f);
  QCOMPARE(f.home->rows()->rows()[0].handle, cwHandle);
  QVERIFY(f.home->rows()->rows()[1].handle != hubHandle);
}

void TestHomeServers::trendingRowsAndTheirGate() {
  HomeFixture f;
  loadAll(f);
  // Movies found on both servers, in TMDB's order; the same rating key on the two servers
  // counts twice. One show only (the anime library is not read): no shows row.
  QCOMPARE(keysOf(f.home->trendingMovies()), (QStringList{"1 srvA:100", "2 srvA:102", "3 srvB:100", "4 srvB:104"}));
  QVERIFY(f.home->trendingShows().isEmpty());
  QVERIFY(f.farm.fake(0).requestsTo("/library/sections/3/all").isEmpty());
  QCOMPARE(f.farm.fake(0).requestsTo("/library/sections/1/all").first().query().queryItemValue("includeGuids"),
           QStringLiteral("1"));
  // After the first recently-added movie hub, numbered.
  QCOMPARE(titlesOf(*f.home).mid(1, 3),
           (QStringList{"Recently Added Movies", "Top 10 Trending Movies", "Recently Released Movies"}));
  QVERIFY(rowsOf(*f.home)[2].ranks);
  QCOMPARE(rowsOf(*f.home)[2].icon, 0xE8E5);
  // Two pages per kind: the second is empty and ends the paging.
  QCOMPARE(trendingRequests(f), 4);

  // A full load within 6 h leaves the rows as they are; fullRefresh fetches them again.
  f.clock.advance(std::chrono::milliseconds(trending_rows::kReloadAfterMs - 1));
  loadAll(f);
  QCOMPARE(trendingRequests(f), 4);
  QSignalSpy finished(f.home.get(), &HomeScreenState::trendingLoadFinished);
  f.home->fullRefresh();
  QVERIFY(finished.wait(testing_support::scaledWaitMs(20000)));
  QCOMPARE(trendingRequests(f), 8);
}

void TestHomeServers::continueWatchingRefreshGate() {
  HomeFixture f;
  loadAll(f);
  const int afterLoad = onDeckRequests(f);
  wait(f.home->refreshContinueWatching());
  QCOMPARE(onDeckRequests(f), afterLoad + 2);
  // Less than 5 s after the start of the last refresh: skipped.
  f.clock.advance(4999ms);
  wait(f.home->refreshContinueWatching());
  QCOMPARE(onDeckRequests(f), afterLoad + 2);
  // Exactly 5 s: runs, and touches neither hubs nor trending.
  f.clock.advance(1ms);
  const QList<PlexHub> hubsBefore = f.home->hubs();
  wait(f.home->refreshContinueWatching());
  QCOMPARE(onDeckRequests(f), afterLoad + 4);
  QCOMPARE(f.home->hubs(), hubsBefore);

  // One at a time: a refresh asked while one is in flight is skipped.
  f.clock.advance(5000ms);
  f.farm.fake(1).http().setDelay(300ms);
  const auto first = startTask(f.home->refreshContinueWatching());
  f.clock.advance(5000ms);
  wait(f.home->refreshContinueWatching());
  QTRY_VERIFY(first->done);
  f.farm.fake(1).http().setDelay(0ms);
  QCOMPARE(onDeckRequests(f), afterLoad + 6);

  // A refresh that finds a shorter list moves the carousel back to the first page.
  f.home->hero()->pageChanged(2);
  f.farm.fake(0).route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array()}}));
  f.clock.advance(5000ms);
  wait(f.home->refreshContinueWatching());
  QCOMPARE(keysOf(f.home->onDeck()), QStringList{"srvB:100 Bravo Movie"});
  QCOMPARE(f.home->hero()->currentIndex(), 0);
}

void TestHomeServers::watchStateEvents() {
  HomeFixture f;
  // Before the first load ends events are ignored.
  f.home->onWatchStateChanged(WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "100", "srvA", {}));
  QCOMPARE(onDeckRequests(f), 0);

  loadAll(f);
  const int requests = onDeckRequests(f);
  // An item not on the home at all: nothing is read again.
  WatchStateNotifier::instance().notify(
      WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "777", "srvA", {"778"}));
  flushServers(f);
  QCOMPARE(onDeckRequests(f), requests);

  // A card of another row, not in Continue Watching: its item is fetched again from its own
  // server, and Continue Watching is not reloaded (checked once the card shows the change).
  json watched = HomeFixture::movie("102", "Another Movie", 12);
  watched["viewCount"] = 1;
  f.farm.fake(0).addItem(watched);
  WatchStateNotifier::instance().notify(
      WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "102", "srvA", {}));
  const auto watchedInRows = [&] {
    for (const PlexHub& hub : f.home->hubs())
      for (const PlexMetadata& item : hub.items)
        if (item.ratingKey == "102" && item.viewCount.value_or(0) == 1) return true;
    return false;
  };
  QTRY_VERIFY(watchedInRows());
  flushServers(f);
  QVERIFY(f.farm.fake(1).requestsTo("/library/metadata/102").isEmpty());
  QCOMPARE(onDeckRequests(f), requests);

  // The season of the episode in Continue Watching: a reload, one request to each server. The
  // clock passes the reload's gap first, so a reload the notices above had started would not
  // hide this one (nor this one hide it).
  f.clock.advance(std::chrono::milliseconds(HomeScreenState::kOnDeckRefreshGapMs + 1000));
  WatchStateNotifier::instance().notify(
      WatchStateNotifier::makeEvent(WatchStateChangeType::progressUpdate, "999", "srvA", {"50", "40"}));
  QTRY_COMPARE(onDeckRequests(f), requests + 2);
  flushServers(f);
  QCOMPARE(onDeckRequests(f), requests + 2);
}

void TestHomeServers::sameRatingKeyOnBothServers() {
  HomeFixture f;
  loadAll(f);
  // Both backdrops arrive, each under its own server's item.
  QTRY_COMPARE(f.home->heroBackdropUrls().size(), 2);
  QCOMPARE(f.home->heroBackdropUrls().value("srvA:100"), f.tmdbFake.imageBaseUrl() + "/t/p/original/alpha.jpg");
  QCOMPARE(f.home->heroBackdropUrls().value("srvB:100"), f.tmdbFake.imageBaseUrl() + "/t/p/original/bravo.jpg");

  // Server B's item changed: it is fetched from server B and replaces only B's copies.
  json updated = HomeFixture::movie("100", "Bravo Movie (edited)", 13);
  f.farm.fake(1).addItem(updated);
  f.farm.fake(0).addItem(HomeFixture::movie("100", "Alpha Movie (edited)", 11));
  f.farm.fake(0).clearRequests();
  wait(f.home->updateItem("100", "srvB"));
  QVERIFY(f.farm.fake(0).requestsTo("/library/metadata/100").isEmpty());
  QCOMPARE(f.farm.fake(1).requestsTo("/library/metadata/100").size(), 1);
  QCOMPARE(keysOf(f.home->onDeck()).mid(0, 2),
           (QStringList{"srvA:100 Alpha Movie", "srvB:100 Bravo Movie (edited)"}));
  QCOMPARE(f.home->hubs().last().items.first().title, QStringLiteral("Bravo Movie (edited)"));
  QCOMPARE(f.home->hubs().first().items.first().title, QStringLiteral("Alpha Movie"));
  QCOMPARE(f.home->trendingMovies()[0].item.title, QStringLiteral("Alpha Movie"));
  QCOMPARE(f.home->trendingMovies()[2].rank, 3);
  QCOMPARE(f.home->trendingMovies()[2].item.title, QStringLiteral("Bravo Movie (edited)"));

  // Opening the second card of Continue Watching opens server B's item; when its page reports
  // a change the item is fetched again from server B. The carousel's pages open without it.
  QList<PlexMetadata> opened;
  QList<bool> refreshable;
  f.home->setItemOpener([&](QObject*, MediaNavigationItem item, RatingKeyCallback onRefresh,
                            bool) -> QCoro::Task<MediaNavigationResult> {
    const PlexMetadata metadata = std::get<PlexMetadata>(item);
    opened.append(metadata);
    refreshable.append(bool(onRefresh));
    if (onRefresh) onRefresh(metadata.ratingKey);
    co_return MediaNavigationResult::navigated;
  });
  // Server B's copy changes again meanwhile: the refetch below shows it (and is then over, so the
  // menu's refetch further down is a request of its own, not joined to this one).
  f.farm.fake(1).addItem(HomeFixture::movie("100", "Bravo Movie (refreshed)", 13));
  const int cw = f.home->rows()->rows()[0].handle;
  f.home->openRowItem(cw, 1);
  f.home->openRowItem(cw, 0);
  f.home->openHeroItem(1);
  QCOMPARE(opened.size(), 3);
  QCOMPARE(opened[0].serverId, std::optional<QString>("srvB"));
  QCOMPARE(opened[0].title, QStringLiteral("Bravo Movie (edited)"));
  QCOMPARE(opened[1].serverId, std::optional<QString>("srvA"));
  QCOMPARE(opened[2].serverId, std::optional<QString>("srvB"));
  QCOMPARE(refreshable, (QList<bool>{true, true, false}));
  QTRY_COMPARE(f.farm.fake(1).requestsTo("/library/metadata/100").size(), 2);
  QTRY_COMPARE(f.farm.fake(0).requestsTo("/library/metadata/100").size(), 1);
  QTRY_COMPARE(f.home->onDeck()[0].title, QStringLiteral("Alpha Movie (edited)"));
  QTRY_COMPARE(f.home->onDeck()[1].title, QStringLiteral("Bravo Movie (refreshed)"));

  // The item menu's refresh goes to the server of the item it was opened for: a carousel page
  // (handle 0) or a card.
  f.farm.fake(1).addItem(HomeFixture::movie("100", "Bravo Movie (watched)", 13));
  f.home->noteMenuItem(0, 1);
  f.home->menuItemChanged("100");
  QTRY_COMPARE(f.farm.fake(1).requestsTo("/library/metadata/100").size(), 3);
  QTRY_COMPARE(f.home->onDeck()[1].title, QStringLiteral("Bravo Movie (watched)"));
  f.home->noteMenuItem(cw, 0);
  f.home->menuItemChanged("100");
  QTRY_COMPARE(f.farm.fake(0).requestsTo("/library/metadata/100").size(), 2);
  QCOMPARE(f.farm.fake(1).requestsTo("/library/metadata/100").size(), 3);

  // An item the server no longer returns leaves the lists as they were, silently.
  wait(f.home->updateItem("404", "srvB"));
  // Playing from the carousel plays the page's own item.
  QList<PlexMetadata> played;
  f.home->setItemPlayer([&](QObject*, PlexMetadata item, VideoPlayerOptions) -> QCoro::Task<std::optional<bool>> {
    played.append(item);
    co_return std::nullopt;
  });
  f.home->playHeroItem(1);
  QCOMPARE(played.size(), 1);
  QCOMPARE(played[0].serverId, std::optional<QString>("srvB"));
}

void TestHomeServers::noServerOnline() {
  HomeFixture f;
  f.farm.manager().disconnectAll();
  QTRY_COMPARE(f.provider->onlineServerCount(), 0);
  wait(f.home->loadContent());
  QCOMPARE(f.home->errorMessage(), QStringLiteral("Failed to load content: No servers are shared with this profile. "
                                                 "Switch to another profile or sign out."));
  // No server at all: the error view offers another profile, not a retry that cannot help.
  QVERIFY(f.home->hasNoServers());
  QVERIFY(f.home->hasLoadedOnce());
  QVERIFY(!f.home->isLoadingOnDeck());
  QVERIFY(!f.home->isLoadingHubs());
  // A refresh with no server online asks nothing.
  wait(f.home->refreshContinueWatching());
  QCOMPARE(onDeckRequests(f), 0);
  // An item without a server: no client to fetch it with.
  QVERIFY_THROWS_EXCEPTION(std::exception, f.home->clientForItem(std::nullopt));
}

bool allFrom(const QList<PlexHub>& hubs, const QString& serverId) {
  return std::all_of(hubs.begin(), hubs.end(), [&](const PlexHub& hub) { return hub.serverId == serverId; });
}

bool anyFrom(const QList<PlexHub>& hubs, const QString& serverId) {
  return std::any_of(hubs.begin(), hubs.end(), [&](const PlexHub& hub) { return hub.serverId == serverId; });
}

// One server's rows as "title (item count)", in the home's order.
QStringList rowsFrom(const QList<PlexHub>& hubs, const QString& serverId) {
  QStringList rows;
  for (const PlexHub& hub : hubs)
    if (hub.serverId == serverId) rows << hub.title + QStringLiteral(" (%1)").arg(hub.items.size());
  return rows;
}

void TestHomeServers::stalledServerJoinsWhenItAnswers() {
  HomeFixture f;
  QCOMPARE(f.connected, 2);
  // Server B takes the requests and keeps its answers back.
  f.farm.fake(1).http().hold();
  QElapsedTimer stopwatch;
  stopwatch.start();
  wait(f.home->loadContent());
  const qint64 took = stopwatch.elapsed();
  qInfo("The home came after %lld ms with one server stalled", took);
  // Within the patience (with room for a slow build), far from the 120 s of a stalled request.
  QVERIFY2(took < DataAggregationService::kServerPatience.count() + 8000, qPrintable(QString::number(took)));
  QVERIFY(!f.home->isLoadingHubs() && f.home->errorMessage().isEmpty());
  QVERIFY(!f.home->hubs().isEmpty() && allFrom(f.home->hubs(), "srvA"));
  QVERIFY(!keysOf(f.home->onDeck()).join(' ').contains("srvB"));
  const int firstRowHandle = f.home->rows()->rows()[1].handle;

  // B answers: its rows and items join in server order, the rows shown keep their handles.
  f.farm.fake(1).http().release();
  QTRY_VERIFY(anyFrom(f.home->hubs(), "srvB"));
  QTRY_VERIFY(keysOf(f.home->onDeck()).join(' ').contains("srvB:100 Bravo Movie"));
  QCOMPARE(f.home->hubs().last().serverId, std::optional<QString>("srvB"));
  QCOMPARE(f.home->rows()->rows()[1].handle, firstRowHandle);
  QVERIFY(f.farm.manager().isServerOnline("srvB"));
}

void TestHomeServers::unreachableServerIsNamedAndComesBack() {
  HomeFixture f;
  QCOMPARE(f.connected, 2);
  f.farm.fake(1).answerAll(500);
  wait(f.home->loadContent());
  QTRY_VERIFY(!f.farm.manager().isServerOnline("srvB"));
  QTRY_COMPARE(f.home->unreachableText(), QStringLiteral("Server B: Unable to connect to Plex server. Check that the server is running and reachable, then try again."));
  QVERIFY(allFrom(f.home->hubs(), "srvA"));

  // The server recovers; the home's refresh asks it again and its rows come back.
  f.farm.fake(1).serve();
  f.home->fullRefresh();
  QTRY_VERIFY(f.farm.manager().isServerOnline("srvB"));
  QTRY_VERIFY(anyFrom(f.home->hubs(), "srvB"));
  QCOMPARE(f.home->unreachableText(), QString());
  // The refresh and the reload the server's return starts both answer; its rows stand once.
  QTRY_VERIFY(!f.home->isLoadingHubs());
  QCOMPARE(rowsFrom(f.home->hubs(), "srvB"), QStringList{"Recently Added Movies (2)"});
}

void TestHomeServers::emptyHomeReloadsWhenAServerComesOnline() {
  // Both servers fail every request: the home shows nothing (no rows, no error). Each server
  // that then comes online reloads it by itself: one that was marked offline, and one the
  // status map did not hold yet (a server that had not answered its first connection).
  HomeFixture f;
  QCOMPARE(f.connected, 2);
  f.farm.fake(0).answerAll(500);
  f.farm.fake(1).answerAll(500);
  wait(f.home->loadContent());
  QTRY_VERIFY(!f.farm.manager().isServerOnline("srvA") && !f.farm.manager().isServerOnline("srvB"));
  QVERIFY(f.home->hubs().isEmpty() && f.home->onDeck().isEmpty());
  QCOMPARE(f.home->errorMessage(), QString());

  f.farm.fake(0).serve();
  wait(f.farm.manager().probeOfflineServers());
  QTRY_VERIFY(anyFrom(f.home->hubs(), "srvA"));

  const int loadsBefore = onDeckRequests(f);
  f.farm.manager().updateServerStatus(QStringLiteral("srvC"), true);
  QTRY_VERIFY(onDeckRequests(f) > loadsBefore);
  QTRY_VERIFY(!f.home->isLoadingHubs());
}

int loggedTimes(const QString& text) {
  const QList<LogEntry> logs = MemoryLogOutput::getLogs();
  return int(std::count_if(logs.begin(), logs.end(), [&](const LogEntry& entry) { return entry.message.contains(text); }));
}

// Two loads overlap (a refresh while the home still loads). The older one ends first; server B
// answers the newer one late. The older load may not end the newer one's loading, or B's late
// rows are merged and then overwritten by the newer load's own answer.
void TestHomeServers::olderLoadLeavesTheNewerOneAlone() {
  HomeFixture f;
  QCOMPARE(f.connected, 2);
  f.farm.aggregation().setServerPatience(DataAggregationService::kServerPatience, &f.clock);
  auto& a = f.farm.fake(0).http();
  auto& b = f.farm.fake(1).http();
  a.holdPath("/library/onDeck");
  b.holdPath("/library/onDeck");
  b.holdPath("/hubs");
  // Answers as the log tells them, counted from here.
  const QString aHubs = QStringLiteral("global hubs from server srvA");
  const QString bLate = QStringLiteral("Global hubs from server srvB arrived late");
  const int aHubsBefore = loggedTimes(aHubs);
  const int bLateBefore = loggedTimes(bLate);

  const auto older = startTask(f.home->loadContent());
  QTRY_COMPARE(a.requestsTo("/library/onDeck").size(), 1);
  QTRY_COMPARE(b.requestsTo("/hubs").size(), 1);
  f.clock.advance(DataAggregationService::kServerPatience + 1ms);
  const auto newer = startTask(f.home->loadContent());
  QTRY_COMPARE(a.requestsTo("/library/onDeck").size(), 2);
  QTRY_COMPARE(b.requestsTo("/hubs").size(), 2);
  QTRY_COMPARE(loggedTimes(aHubs), aHubsBefore + 2);

  // A answers the older load's Continue Watching: that load ends, the newer one still loads.
  QVERIFY(a.releaseOne("/library/onDeck"));
  QTRY_VERIFY(older->done);
  QVERIFY(f.home->isLoadingHubs() && f.home->isLoadingOnDeck());

  // The newer load's patience passes with A's rows; B's rows come late to both loads.
  f.clock.advance(DataAggregationService::kServerPatience + 1ms);
  QVERIFY(b.releaseOne("/hubs") && b.releaseOne("/hubs"));
  QTRY_COMPARE(loggedTimes(bLate), bLateBefore + 2);
  QVERIFY(f.home->isLoadingHubs());
  // B's Continue Watching ends the newer load; A's comes late and joins.
  QVERIFY(b.releaseOne("/library/onDeck") && b.releaseOne("/library/onDeck"));
  QTRY_VERIFY(newer->done);
  QVERIFY(newer->ok());
  QVERIFY(!f.home->isLoadingHubs());
  QVERIFY(anyFrom(f.home->hubs(), "srvA"));
  QVERIFY(anyFrom(f.home->hubs(), "srvB"));
  QVERIFY(a.releaseOne("/library/onDeck"));
  QTRY_VERIFY(keysOf(f.home->onDeck()).join(' ').contains("srvA:100 Alpha Movie"));
  QVERIFY(keysOf(f.home->onDeck()).join(' ').contains("srvB:100 Bravo Movie"));
  // Both of B's answers came; its rows stand once.
  QCOMPARE(rowsFrom(f.home->hubs(), "srvB"), QStringList{"Recently Added Movies (2)"});
}

// Each server answers as a media server does when a library's recently-added rows are promoted
// to the home: its own recently-added rows (movies; shows grouped by season) and the
// libraries' rows of the same additions (movies; single episodes), all promoted.
void TestHomeServers::homeAndLibraryRecentlyAddedShowOnce() {
  HomeFixture f;
  QCOMPARE(f.connected, 2);
  for (int i = 0; i < 2; ++i) {
    FakePlexServer& server = f.farm.fake(i);
    const QString k = QString::number(500 + i * 100);
    const auto key = [&](int n) { return QString::number(k.toInt() + n); };
    const json movies =
        json::array({FakePlexServer::movie(key(1), "New One"), FakePlexServer::movie(key(2), "New Two")});
    json seasons = json::array(), episodes = json::array();
    for (int s = 1; s <= 2; ++s) {
      json season = FakePlexServer::season(key(10 + s), key(10), s);
      season["parentTitle"] = "A Show";
      seasons.push_back(season);
      for (int e = 1; e <= 2; ++e)
        episodes.push_back(FakePlexServer::episode(key(20 + 2 * s + e), key(10 + s), key(10), e));
    }
    const auto hub = [](const char* identifier, const char* title, const char* type, const char* key,
                        const char* context, const json& items) {
      json h = FakePlexServer::hub(identifier, title, type, items, false);
      h["key"] = key;
      h["context"] = context;
      h["promoted"] = true;
      return h;
    };
    json hubs = json::array(
        {hub("home.continue", "Continue Watching", "mixed", "/hubs/home/continueWatching", "hub.home.continue", movies),
         hub("home.movies.recent", "Recently Added Movies", "movie", "/hubs/home/recentlyAdded?type=1",
             "hub.home.recentlyadded", movies),
         hub("home.television.recent", "Recently Added TV", "mixed", "/hubs/home/recentlyAdded?type=2",
             "hub.home.recentlyadded", seasons),
         hub("movie.recentlyadded.1", "Recently Added Movies", "movie", "/hubs/sections/1/recentlyAdded",
             "hub.movie.recentlyadded", movies),
         hub("movie.recentlyreleased.1", "Recently Released Movies", "movie", "/hubs/sections/1/recentlyReleased",
             "hub.movie.recentlyreleased", movies),
         hub("tv.recentlyadded.2", "Recently Added TV", "episode", "/hubs/sections/2/recentlyAdded",
             "hub.tv.recentlyadded", episodes),
         hub("home.playlists", "Recent Playlists", "playlist", "/playlists/all?type=15", "hub.home.playlists",
             json::array({FakePlexServer::playlist(key(90), "Mix", 3)}))});
    server.route("GET", "/hubs", FakePlexServer::container({{"Hub", hubs}}));
  }
  loadAll(f);
  // Each row once (the reordering may place a server's row among the other's).
  const QStringList each{"Recently Added Movies (2)", "Recently Added TV (2)", "Recently Released Movies (2)"};
  for (const char* server : {"srvA", "srvB"}) {
    QStringList rows = rowsFrom(f.home->hubs(), server);
    rows.sort();
    QCOMPARE(rows, each);
  }
}

void TestHomeServers::signOutLeavesNoTokenInTheKeyring() {
  const QString service = QStringLiteral("orbel-home-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QTemporaryDir dir;
  PreferencesStore prefs(dir.filePath("preferences.ini"));
  StorageService storage(std::make_unique<CredentialStore>(service));
  wait(storage.initializeWith(&prefs));
  wait(storage.savePlexToken(QStringLiteral("account-token")));
  wait(storage.saveCurrentUserUUID(QStringLiteral("user-1")));
  CredentialStore keyring(service);
  QCOMPARE(wait(keyring.read(StorageService::kPlexToken)), std::optional<QString>("account-token"));

  // The profile holder was never initialised: the stored token goes all the same.
  UserProfileProvider profiles;
  profiles.setStorage(&storage);
  QVERIFY(!profiles.isInitialized());
  SignOutHolders holders;
  holders.profiles = &profiles;
  wait(signOut(holders));
  QCOMPARE(wait(keyring.read(StorageService::kPlexToken)), std::optional<QString>());
  QVERIFY(!storage.getPlexToken());
  QVERIFY(!storage.getCurrentUserUUID());
}

void TestHomeServers::signOutFailureIsReported() {
  // A preferences file that cannot be written: clearing the user data fails, and so does the
  // sign-out, instead of showing the sign-in page over data still stored.
  QTemporaryDir dir;
  QFile blocker(dir.filePath("blocker"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  PreferencesStore prefs(dir.filePath("blocker/preferences.ini"));
  const QString service = QStringLiteral("orbel-home-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  StorageService storage(std::make_unique<CredentialStore>(service));
  wait(storage.initializeWith(&prefs));
  wait(storage.savePlexToken(QStringLiteral("account-token")));
  // Held in memory; the file never takes it.
  QVERIFY(runTask(storage.saveCurrentUserUUID(QStringLiteral("user-1")), 60000).error);
  UserProfileProvider profiles;
  profiles.setStorage(&storage);
  SignOutHolders holders;
  holders.profiles = &profiles;
  const auto outcome = runTask(signOut(holders), 60000);
  QVERIFY(outcome.done);
  QVERIFY(outcome.error);
  QVERIFY(!profiles.isLoading());
  // The token in the keyring is gone all the same.
  CredentialStore keyring(service);
  QCOMPARE(wait(keyring.read(StorageService::kPlexToken)), std::optional<QString>());
}

QTEST_MAIN(TestHomeServers)
#include "test_home_servers.moc"
