// Cross-server aggregation against fake servers: continue watching merged to the newest 20,
// hidden libraries left out, a failing server marked offline while the others deliver,
// search and libraries server by server, and the hub rows with their hidden items and
// split recently-added rows.
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

#include "manual_clock.h"
#include "server_farm.h"
#include "wait_task.h"
#include "services/plex_client.h"
#include "test_classes.h"

using json = nlohmann::json;
using testing_support::FakePlexServer;

namespace {

// Drives DataAggregationService against the fake servers of a ServerFarm and compares what it
// merges, filters and splits. A test gives each fake its JSON through the helpers here, connects
// the farm, calls the service and reduces the result to short keys or titles. Connecting comes
// before the call, since the service asks only servers that are online; tests that watch requests
// clear the fakes' record after connecting, so the connection's own traffic does not count. The
// splitting and de-duplicating tests call static functions on hubs built by hand and need no
// server.
json onDeckItem(const QString& key, std::optional<qint64> lastViewed, std::optional<qint64> updated,
                std::optional<qint64> added, std::optional<int> section = 1) {
  json item = FakePlexServer::movie(key, QStringLiteral("Movie ") + key);
  // Erasing first makes a null section mean an item that names no library, whatever movie() put
  // there.
  item.erase("librarySectionID");
  if (section) item["librarySectionID"] = *section;
  if (lastViewed) item["lastViewedAt"] = *lastViewed;
  if (updated) item["updatedAt"] = *updated;
  if (added) item["addedAt"] = *added;
  return item;
}

void serveOnDeck(FakePlexServer& fake, const json& items) {
  fake.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", items}}));
}

// Writes items as "server:ratingKey", such as "srvA:190". The server part shows where an item came
// from, and a missing server id appears as "?" so that it fails a comparison visibly.
QStringList keysOf(const QList<PlexMetadata>& items) {
  QStringList keys;
  for (const PlexMetadata& item : items) keys << item.serverId.value_or("?") + ":" + item.ratingKey;
  return keys;
}

QStringList titlesOf(const QList<PlexHub>& hubs) {
  QStringList titles;
  for (const PlexHub& hub : hubs) titles << hub.title;
  return titles;
}

json libraryItem(const QString& key, const QString& type, std::optional<int> section, const QString& sectionTitle) {
  json item = FakePlexServer::movie(key, "Item " + key);
  item["type"] = type.toStdString();
  item.erase("librarySectionID");
  if (section) item["librarySectionID"] = *section;
  // The test is for a null string, not an empty one: an empty title is still sent, a null one
  // leaves the field out.
  if (!sectionTitle.isNull()) item["librarySectionTitle"] = sectionTitle.toStdString();
  return item;
}

}  // namespace

// Each test builds a farm of its own on the stack, so routes, request records and online states do
// not carry over from one test to the next.
class TestDataAggregation : public QObject {
  Q_OBJECT
 private slots:
  void onDeckMergedToTheNewestTwenty();
  void onDeckLeavesOutHiddenLibraries();
  void failingServerIsMarkedOfflineAndTheOthersDeliver();
  void searchAndLibrariesServerByServer();
  void globalHubsWithHiddenItemsAndSplitRows();
  void libraryHubsOfVideoLibrariesOnly();
  void recentlyAddedSplitByLibraryName();
  void repeatedRecentlyAddedLeftOut_data();
  void repeatedRecentlyAddedLeftOut();
  void nothingOnlineGivesNothing();
  void stalledServerAnswersLate();
};

void TestDataAggregation::onDeckMergedToTheNewestTwenty() {
  ServerFarm farm(2);
  json a = json::array();
  json b = json::array();
  // Server A's items 100 to 110 were viewed at 1000, 1010 and so on up to 1100. Server B's 200 to
  // 209 fall between them at 1005 to 1095, so a correct merge has to alternate between the
  // servers.
  for (int i = 0; i < 11; ++i) a.push_back(onDeckItem(QString::number(100 + i), 1000 + i * 10, std::nullopt, 1));
  // The low updatedAt and addedAt of 5 would sink these items if either were used in place of
  // lastViewedAt.
  for (int i = 0; i < 10; ++i) b.push_back(onDeckItem(QString::number(200 + i), 1005 + i * 10, 5, 5));
  b.push_back(onDeckItem("290", std::nullopt, 2000, 1));       // updatedAt when never viewed
  a.push_back(onDeckItem("190", std::nullopt, std::nullopt, 3000));  // addedAt when neither
  a.push_back(onDeckItem("191", std::nullopt, std::nullopt, std::nullopt));  // sorts last
  serveOnDeck(farm.fake(0), a);
  serveOnDeck(farm.fake(1), b);
  QCOMPARE(farm.connect(), 2);

  const QList<PlexMetadata> items = wait(farm.aggregation().getOnDeckFromAllServers());
  // The servers send 24 items. After 190 (3000) and 290 (2000) there is room for 18 of the 21
  // viewed ones, from 1100 down to 1015. Items 101, 200, 100 and the undated 191 fall off the end.
  QCOMPARE(items.size(), 20);
  QCOMPARE(keysOf(items).mid(0, 4), (QStringList{"srvA:190", "srvB:290", "srvA:110", "srvB:209"}));
  for (int i = 1; i < items.size(); ++i) {
    // The sort key falls back from lastViewedAt to updatedAt, then addedAt, then 0. The loop
    // checks the whole list by it, beyond the four keys compared above.
    const auto key = [](const PlexMetadata& m) { return m.lastViewedAt.value_or(m.updatedAt.value_or(m.addedAt.value_or(0))); };
    QVERIFY(key(items[i - 1]) >= key(items[i]));
  }
  QVERIFY(!keysOf(items).contains("srvA:191"));
  QCOMPARE(items[0].serverName, std::optional<QString>("Server A"));
  QCOMPARE(items[1].serverName, std::optional<QString>("Server B"));
}

void TestDataAggregation::onDeckLeavesOutHiddenLibraries() {
  ServerFarm farm(2);
  serveOnDeck(farm.fake(0), json::array({onDeckItem("1", 10, {}, {}, 1), onDeckItem("2", 20, {}, {}, 2),
                                         onDeckItem("3", 30, {}, {}, std::nullopt)}));
  serveOnDeck(farm.fake(1), json::array({onDeckItem("4", 40, {}, {}, 1)}));
  QCOMPARE(farm.connect(), 2);
  // Hidden libraries are given as "server:section". Item 1 goes; item 4 has the same section
  // number on the other server and stays. The entry with an empty section must not match item 3,
  // which names no library. What is left sorts as 40, 30, 20.
  const auto items = wait(farm.aggregation().getOnDeckFromAllServers({"srvA:1", "srvA:" /* nothing */}));
  QCOMPARE(keysOf(items), (QStringList{"srvB:4", "srvA:3", "srvA:2"}));
}

void TestDataAggregation::failingServerIsMarkedOfflineAndTheOthersDeliver() {
  ServerFarm farm(2);
  serveOnDeck(farm.fake(0), json::array({onDeckItem("1", 10, {}, {})}));
  // Only this route fails, so the server still connects and goes offline through the aggregation
  // call alone.
  farm.fake(1).route("GET", "/library/onDeck", testing_support::HttpResponse::text("broken", 500));
  QCOMPARE(farm.connect(), 2);
  QSignalSpy spy(&farm.manager(), &MultiServerManager::statusChanged);
  const auto items = wait(farm.aggregation().getOnDeckFromAllServers());
  QCOMPARE(keysOf(items), QStringList{"srvA:1"});
  QVERIFY(!farm.manager().isServerOnline("srvB"));
  // Listeners hear it (the connection round's own notice may still be on its way before it).
  const auto lastHeard = [&spy] { return spy.last().first().value<ServerStatusMap>(); };
  // The emptiness check comes first because last() needs at least one recorded signal. find() is
  // used so that a status map without srvB does not pass for one that reports it offline.
  QTRY_VERIFY(!spy.isEmpty() && lastHeard().find("srvB") && !*lastHeard().find("srvB"));
  QVERIFY(lastHeard().value("srvA"));
  // The next call asks the online server only.
  farm.fake(1).clearRequests();
  QCOMPARE(keysOf(wait(farm.aggregation().getOnDeckFromAllServers())), QStringList{"srvA:1"});
  QVERIFY(farm.fake(1).requestsTo("/library/onDeck").isEmpty());
}

void TestDataAggregation::searchAndLibrariesServerByServer() {
  ServerFarm farm(2);
  for (int i = 0; i < 2; ++i) {
    const QString k = QString::number(10 * (i + 1));
    farm.fake(i).route("GET", "/hubs/search",
                       FakePlexServer::container({{"Hub", json::array({FakePlexServer::hub("movie", "Movies", "movie",
                                                                                            json::array({FakePlexServer::movie(k, "Match")}))})}}));
    farm.fake(i).addLibrary(FakePlexServer::library("1", "Films", "movie"));
    farm.fake(i).addLibrary(FakePlexServer::library("2", "Music", "artist"));
  }
  QCOMPARE(farm.connect(), 2);
  // With answers arriving B before A, the expected A before B shows that results are joined in
  // server order, not in order of arrival.
  farm.fake(0).http().setDelay(std::chrono::milliseconds(150));  // the first server answers last

  farm.fake(0).clearRequests();
  // A query of blanks gives an empty result without asking the servers.
  QCOMPARE(wait(farm.aggregation().searchAcrossServers("   ")), QList<PlexMetadata>());
  QVERIFY(farm.fake(0).requests().isEmpty());
  QCOMPARE(keysOf(wait(farm.aggregation().searchAcrossServers("match"))), (QStringList{"srvA:10", "srvB:20"}));
  QCOMPARE(farm.fake(1).requestsTo("/hubs/search").value(0).query().queryItemValue("query"), QStringLiteral("match"));

  const QList<PlexLibrary> libraries = wait(farm.aggregation().getLibrariesFromAllServers());
  QStringList keys;
  for (const PlexLibrary& library : libraries) keys << library.globalKey();
  // The plain listing keeps the music library and ignores the delay of server A; narrowing to
  // video libraries happens only for hubs.
  QCOMPARE(keys, (QStringList{"srvA:1", "srvA:2", "srvB:1", "srvB:2"}));
  // A library without a server id belongs to no group, so grouping leaves it out and the keys
  // remain the two servers.
  PlexLibrary loose;
  loose.key = "9";
  const auto groups = DataAggregationService::groupLibrariesByServer(libraries + QList<PlexLibrary>{loose});
  QCOMPARE(groups.keys(), (QStringList{"srvA", "srvB"}));
  QCOMPARE(groups.value("srvB").size(), 2);
}

void TestDataAggregation::globalHubsWithHiddenItemsAndSplitRows() {
  ServerFarm farm(2);
  // Section 2 of server A is hidden in the call below. The first row mixes two visible libraries,
  // the second holds only hidden items, and the third holds one hidden and one visible item.
  const json hubsA = json::array(
      {FakePlexServer::hub("recentlyAdded", "Recently Added", "mixed",
                           json::array({libraryItem("1", "movie", 1, "Films"), libraryItem("2", "movie", 3, "Anime"),
                                        libraryItem("3", "movie", 1, "Films")})),
       FakePlexServer::hub("home.hidden", "Hidden", "movie", json::array({libraryItem("4", "movie", 2, "Kids")})),
       FakePlexServer::hub("home.partly", "Partly", "movie",
                           json::array({libraryItem("5", "movie", 2, "Kids"), libraryItem("6", "movie", 1, "Films")}))});
  const json hubsB = json::array({FakePlexServer::hub(
      "recentlyAdded", "Recently Added", "movie",
      json::array({libraryItem("7", "movie", 2, "Kids"), libraryItem("8", "movie", 2, "Kids")}))});
  farm.fake(0).route("GET", "/hubs", FakePlexServer::container({{"Hub", hubsA}}));
  farm.fake(1).route("GET", "/hubs", FakePlexServer::container({{"Hub", hubsB}}));
  QCOMPARE(farm.connect(), 2);

  const QList<PlexHub> hubs = wait(farm.aggregation().getHubsFromAllServers({"srvA:2"}, true));
  // The mixed row becomes one row for each library, in order of first appearance. "Hidden" loses
  // its only item and disappears. Server B's row keeps its plain title because its items share one
  // library.
  QCOMPARE(titlesOf(hubs), (QStringList{"Recently Added in Films", "Recently Added in Anime", "Partly", "Recently Added"}));
  QCOMPARE(hubs[0].hubIdentifier, std::optional<QString>("recentlyAdded.Films"));
  // Items 1 and 3 are gathered under Films although the Anime item stood between them, and the
  // size is counted anew for the split row.
  QCOMPARE(hubs[0].size, 2);
  QCOMPARE(hubs[1].items.size(), 1);
  QCOMPARE(hubs[2].size, 1);  // the Kids item is gone
  QCOMPARE(hubs[2].items[0].ratingKey, QStringLiteral("6"));
  QCOMPARE(hubs[3].serverId, std::optional<QString>("srvB"));  // another server's Kids library is not hidden
  QCOMPARE(hubs[3].size, 2);
}

void TestDataAggregation::libraryHubsOfVideoLibrariesOnly() {
  ServerFarm farm(2);
  json hiddenByServer = FakePlexServer::library("3", "Hidden", "movie");
  hiddenByServer["hidden"] = 1;
  farm.fake(0).addLibrary(FakePlexServer::library("1", "Films", "movie"));
  farm.fake(0).addLibrary(FakePlexServer::library("2", "Shows", "show"));
  farm.fake(0).addLibrary(hiddenByServer);
  farm.fake(0).addLibrary(FakePlexServer::library("4", "Music", "artist"));
  farm.fake(0).addLibrary(FakePlexServer::library("5", "Hidden by me", "movie"));
  // Hubs are served for all five sections, the unwanted ones too. A row missing from the result
  // was therefore left out by choice, not because its request failed.
  for (const char* section : {"1", "2", "3", "4", "5"}) {
    farm.fake(0).route("GET", QStringLiteral("/hubs/sections/") + section,
                       FakePlexServer::container({{"Hub", json::array({FakePlexServer::hub(
                                                              QStringLiteral("hub.") + section, QStringLiteral("Hub ") + section,
                                                              "movie", json::array({FakePlexServer::movie("1", "M")}))})}}));
  }
  QCOMPARE(farm.connect(), 2);  // the second server has no libraries

  // The false asks for the hubs of each library in place of the global rows. Library 3 is hidden
  // by the server's own flag, library 5 by the set passed here, and library 4 is music.
  const QList<PlexHub> hubs = wait(farm.aggregation().getHubsFromAllServers({"srvA:5"}, false));
  QCOMPARE(titlesOf(hubs), (QStringList{"Hub 1", "Hub 2"}));
  // The excluded libraries are sorted out before any request, not filtered from the answers.
  for (const char* section : {"3", "4", "5"}) QVERIFY(farm.fake(0).requestsTo(QStringLiteral("/hubs/sections/") + section).isEmpty());
  // Having no libraries is a valid answer and must not count as a failure.
  QVERIFY(farm.manager().isServerOnline("srvB"));
}

void TestDataAggregation::recentlyAddedSplitByLibraryName() {
  const auto item = [](const QString& type, const std::optional<QString>& section) {
    PlexMetadata m;
    m.type = type;
    m.librarySectionTitle = section;
    return m;
  };
  PlexHub hub;
  hub.title = "New";
  hub.hubIdentifier = "recentlyAdded";
  hub.key = "/hubs/x";
  hub.more = true;
  hub.serverId = "s";
  // Items without a library title are grouped by type: the movie under Movies, the episode and
  // season together under TV Shows, the clip under Other. The episode's title is present but
  // empty, which has to count as missing.
  hub.items = {item("movie", std::nullopt), item("episode", QString()), item("clip", std::nullopt),
               item("season", std::nullopt), item("movie", "Cinema")};
  // This hub and the next two must come through unsplit: one whose items share a library, one
  // whose identifier already carries a library suffix although its items would form four groups,
  // and one with a single item.
  PlexHub single = hub;
  single.hubIdentifier = "recentlyAddedMovies";
  single.items = {item("movie", "Films"), item("movie", "Films")};
  PlexHub alreadySplit = hub;
  alreadySplit.hubIdentifier = "recentlyAdded.Films";
  PlexHub lone = hub;
  lone.items = {item("movie", "A")};

  const QList<PlexHub> out = DataAggregationService::splitRecentlyAddedHubs({hub, single, alreadySplit, lone});
  QCOMPARE(titlesOf(out), (QStringList{"New in Movies", "New in TV Shows", "New in Other", "New in Cinema", "New", "New", "New"}));
  // The episode and the season, which were not neighbours in the hub, form one row of two.
  QCOMPARE(out[1].size, 2);
  QCOMPARE(out[1].hubIdentifier, std::optional<QString>("recentlyAdded.TV Shows"));
  QCOMPARE(out[0].key, QStringLiteral("/hubs/x"));
  QVERIFY(out[0].more);
  QCOMPARE(out[0].serverId, std::optional<QString>("s"));
}

// A hub is written "identifier:type,type" (the types of its items).
void TestDataAggregation::repeatedRecentlyAddedLeftOut_data() {
  QTest::addColumn<QStringList>("hubs");
  QTest::addColumn<QStringList>("kept");
  const QString movies = "home.movies.recent:movie", shows = "home.television.recent:season,show";
  // The home's row already covers movies, so the library's own recently added row of the same kind
  // is a repeat.
  QTest::newRow("a library's movies under the home's") << QStringList{movies, "movie.recentlyadded.1:movie"}
                                                       << QStringList{"home.movies.recent"};
  // Seasons, shows and episodes count as one kind here. The repeats are dropped on either side of
  // the home row, so position does not matter, and also when the identifier has no library number.
  QTest::newRow("episodes under the home's seasons")
      << QStringList{"tv.recentlyadded.2:episode,episode", shows, "tv.recentlyadded:episode"}
      << QStringList{"home.television.recent"};
  QTest::newRow("another kind stays") << QStringList{movies, "tv.recentlyadded.2:episode"}
                                      << QStringList{"home.movies.recent", "tv.recentlyadded.2"};
  QTest::newRow("no home row") << QStringList{"movie.recentlyadded.1:movie", "tv.recentlyadded.2:episode"}
                               << QStringList{"movie.recentlyadded.1", "tv.recentlyadded.2"};
  // A home row suppresses only rows of its own kind; tracks say nothing about movies.
  QTest::newRow("a home row of other items") << QStringList{"home.music.recent:track", "movie.recentlyadded.1:movie"}
                                             << QStringList{"home.music.recent", "movie.recentlyadded.1"};
  QTest::newRow("other library rows")
      << QStringList{movies, "movie.recentlyreleased.1:movie", "movie.inprogress.1:movie"}
      << QStringList{"home.movies.recent", "movie.recentlyreleased.1", "movie.inprogress.1"};
  // Identifiers spelled recentlyAdded, with a capital A, are the ones splitRecentlyAddedHubs works
  // on, so they are kept even beside a home row of the same type.
  QTest::newRow("rows the split reads") << QStringList{movies, "recentlyAdded:movie", "recentlyAdded.Films:movie"}
                                        << QStringList{"home.movies.recent", "recentlyAdded", "recentlyAdded.Films"};
}

void TestDataAggregation::repeatedRecentlyAddedLeftOut() {
  QFETCH(QStringList, hubs);
  QFETCH(QStringList, kept);
  QList<PlexHub> in;
  // "tv.recentlyadded.2:episode,episode" becomes a hub with the identifier tv.recentlyadded.2 and
  // two items of type episode.
  for (const QString& text : hubs) {
    PlexHub hub;
    hub.hubIdentifier = text.section(':', 0, 0);
    hub.title = "Recently Added";
    for (const QString& type : text.section(':', 1).split(',')) {
      PlexMetadata item;
      item.type = type;
      hub.items.append(item);
    }
    in.append(hub);
  }
  QStringList out;
  for (const PlexHub& hub : DataAggregationService::withoutRepeatedRecentlyAdded(in))
    out << hub.hubIdentifier.value_or("?");
  QCOMPARE(out, kept);
}

void TestDataAggregation::stalledServerAnswersLate() {
  ServerFarm farm(2);
  for (int i = 0; i < 2; ++i) farm.fake(i).addLibrary(FakePlexServer::library("1", "Films", "movie"));
  QCOMPARE(farm.connect(), 2);
  testing_support::ManualClock clock;
  // With a manual clock the patience runs out only when the test moves it, so the exact limit can
  // be checked without real waiting.
  farm.aggregation().setServerPatience(std::chrono::milliseconds(500), &clock);
  // Held only after connecting, because a server that does not answer could not have come online.
  farm.fake(0).http().hold();
  QStringList late;
  // The callback receives the libraries of a server that answers after the listing has already
  // finished. startTask lets the listing run while the test goes on to move the clock.
  auto listing = startTask(farm.aggregation().getLibrariesFromAllServers(
      [&](const QString& serverId, QList<PlexLibrary> libraries) {
        for (const PlexLibrary& library : libraries) late << serverId + " " + library.globalKey();
      }));
  // Once the patience has passed (and a server answered) the others are not waited for.
  QTRY_VERIFY(!farm.fake(0).requestsTo("/library/sections").isEmpty());
  QTRY_VERIFY(!farm.fake(1).requestsTo("/library/sections").isEmpty());
  // Both requests have arrived by now, so the patience is being measured. At 499 of 500
  // milliseconds the listing must still wait for server A, even if server B has answered.
  clock.advance(std::chrono::milliseconds(499));
  // Gives a listing that finished too early the chance to show it before the check.
  QCoreApplication::processEvents();
  QVERIFY(!listing->done);
  clock.advance(std::chrono::milliseconds(1));
  QTRY_VERIFY(listing->done);
  QStringList keys;
  for (const PlexLibrary& library : *listing->value) keys << library.globalKey();
  QCOMPARE(keys, QStringList{"srvB:1"});
  QVERIFY(late.isEmpty());
  // The late answer is not lost: it goes to the callback, while the finished listing keeps only
  // server B's library.
  farm.fake(0).http().release();
  QTRY_COMPARE(late, QStringList{"srvA srvA:1"});
  // Running out of patience is not a failure, so the slow server stays online, unlike the one that
  // answered 500.
  QVERIFY(farm.manager().isServerOnline("srvA"));
}

void TestDataAggregation::nothingOnlineGivesNothing() {
  // The farm is never connected, so no server is online although the fake is running. The calls
  // return empty lists, and the last check shows that they sent nothing.
  ServerFarm farm(1);
  QVERIFY(wait(farm.aggregation().getOnDeckFromAllServers()).isEmpty());
  QVERIFY(wait(farm.aggregation().getHubsFromAllServers({}, true)).isEmpty());
  QVERIFY(wait(farm.aggregation().getLibrariesFromAllServers()).isEmpty());
  QVERIFY(farm.fake(0).requests().isEmpty());
}

int runDataAggregationTests(int argc, char** argv) {
  TestDataAggregation test;
  return test_classes::run(test, argc, argv);
}

#include "test_data_aggregation.moc"
