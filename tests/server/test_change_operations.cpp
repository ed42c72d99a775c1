// Changes sent to a fake server: which answers count as done, what is sent, and the
// watch-state events that follow an accepted change (and only an accepted one).
#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>

#include "operations_fixture.h"
#include "utils/watch_state_notifier.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using nlohmann::json;

namespace {

using BoolChange = std::function<QCoro::Task<bool>(PlexClient&)>;
using Change = std::function<QCoro::Task<>(PlexClient&)>;

// Names each change and holds the call that makes it, so one test body can run them all. The names
// are also keys into sentFor(), and each entry here automatically gets a 200 row in
// booleanChanges_data(). A name without a partner in sentFor() would yield a default Sent with
// empty method and path, and its row would test against nothing useful.
const QMap<QString, BoolChange>& boolChanges() {
  static const QMap<QString, BoolChange> changes = {
      {"addToCollection", [](PlexClient& c) { return c.addToCollection("71", "server://m/x/library/metadata/5"); }},
      {"removeFromCollection", [](PlexClient& c) { return c.removeFromCollection("71", "72"); }},
      {"deleteCollection", [](PlexClient& c) { return c.deleteCollection("1", "71"); }},
      {"addToPlaylist", [](PlexClient& c) { return c.addToPlaylist("90", "server://m/x/library/metadata/5"); }},
      {"removeFromPlaylist", [](PlexClient& c) { return c.removeFromPlaylist("90", "5"); }},
      {"movePlaylistItem", [](PlexClient& c) { return c.movePlaylistItem("90", 5, 0); }},
      {"deletePlaylist", [](PlexClient& c) { return c.deletePlaylist("90"); }},
      {"deleteMediaItem", [](PlexClient& c) { return c.deleteMediaItem("101"); }},
      {"selectStreams", [](PlexClient& c) { return c.selectStreams(11, 201, 301); }},
      {"selectSubtitleOnly", [](PlexClient& c) { return c.selectStreams(11, std::nullopt, 301); }},
      {"setMetadataPreferences", [](PlexClient& c) { return c.setMetadataPreferences("101", QString("eng"), QString("ger")); }},
      {"setUserRating", [](PlexClient& c) { return c.setUserRating("101", 7.5); }},
      {"clearUserRating", [](PlexClient& c) { return c.clearUserRating("101"); }},
  };
  return changes;
}

// Changes whose task carries no value, so a refusal can only show as a failure of the task. Each
// entry runs against six answers in changesNeedA2xxAnswer(), and its name needs an entry in
// sentFor() too.
const QMap<QString, Change>& requiredChanges() {
  static const QMap<QString, Change> changes = {
      {"scanLibrary", [](PlexClient& c) { return c.scanLibrary("1"); }},
      {"refreshLibraryMetadata", [](PlexClient& c) { return c.refreshLibraryMetadata("1"); }},
      {"analyzeLibrary", [](PlexClient& c) { return c.analyzeLibrary("1"); }},
      {"emptyLibraryTrash", [](PlexClient& c) { return c.emptyLibraryTrash("1"); }},
      {"updateProgress", [](PlexClient& c) { return c.updateProgress("101", 5000, "stopped"); }},
      {"markAsWatched", [](PlexClient& c) { return c.markAsWatched("101"); }},
      {"markAsUnwatched", [](PlexClient& c) { return c.markAsUnwatched("101"); }},
      {"removeFromOnDeck", [](PlexClient& c) { return c.removeFromOnDeck("101"); }},
  };
  return changes;
}

// The request a change must produce. The query is compared as one text, so the order of parameters
// counts: the rating calls put identifier before key, the scrobble calls put it after. An empty
// query means the request must carry none.
struct Sent {
  QByteArray method;
  QString path;
  QString query;
};

// Expected requests for both tables of changes, under the same names. Some entries share method
// and path and differ only in the query: scanLibrary and refreshLibraryMetadata are told apart by
// force=1, and clearing a rating is sent as rating=-1 where setting one sends 7.5.
const QMap<QString, Sent>& sentFor() {
  static const QMap<QString, Sent> sent = {
      {"addToCollection", {"PUT", "/library/collections/71/items", "uri=server://m/x/library/metadata/5"}},
      {"removeFromCollection", {"DELETE", "/library/collections/71/items/72", ""}},
      {"deleteCollection", {"DELETE", "/library/collections/71", ""}},
      {"addToPlaylist", {"PUT", "/playlists/90/items", "uri=server://m/x/library/metadata/5"}},
      {"removeFromPlaylist", {"DELETE", "/playlists/90/items/5", ""}},
      {"movePlaylistItem", {"PUT", "/playlists/90/items/5/move", "after=0"}},
      {"deletePlaylist", {"DELETE", "/playlists/90", ""}},
      {"deleteMediaItem", {"DELETE", "/library/metadata/101", ""}},
      {"selectStreams", {"PUT", "/library/parts/11", "audioStreamID=201&subtitleStreamID=301"}},
      {"selectSubtitleOnly", {"PUT", "/library/parts/11", "subtitleStreamID=301"}},
      {"setMetadataPreferences", {"PUT", "/library/metadata/101/prefs", "audioLanguage=eng&subtitleLanguage=ger"}},
      {"setUserRating", {"PUT", "/:/rate", "identifier=com.plexapp.plugins.library&key=101&rating=7.5"}},
      {"clearUserRating", {"PUT", "/:/rate", "identifier=com.plexapp.plugins.library&key=101&rating=-1"}},
      {"scanLibrary", {"GET", "/library/sections/1/refresh", ""}},
      {"refreshLibraryMetadata", {"GET", "/library/sections/1/refresh", "force=1"}},
      {"analyzeLibrary", {"PUT", "/library/sections/1/analyze", ""}},
      {"emptyLibraryTrash", {"PUT", "/library/sections/1/emptyTrash", ""}},
      {"updateProgress", {"POST", "/:/timeline", "ratingKey=101&key=/library/metadata/101&time=5000&state=stopped"}},
      {"markAsWatched", {"GET", "/:/scrobble", "key=101&identifier=com.plexapp.plugins.library"}},
      {"markAsUnwatched", {"GET", "/:/unscrobble", "key=101&identifier=com.plexapp.plugins.library"}},
      {"removeFromOnDeck", {"PUT", "/actions/removeFromContinueWatching", "ratingKey=101"}},
  };
  return sent;
}

// Builds an episode tied to server srv-1. The values show up again in watchStateEvents(): rating
// key 201 gives the global key srv-1:201, and 20 and 10 become the event's parents, in that order.
PlexMetadata episodeItem(const QString& ratingKey) {
  return PlexMetadata::fromJson(FakePlexServer::episode(ratingKey, "20", "10", 1)).withServer("srv-1", "Fake Plex");
}

}  // namespace

// QObject has to stay the first base class, as moc requires. The class is defined in a source
// file, which is why the generated .moc is included at the end.
class PlexChangeOperationsTest : public QObject, public OperationsFixture {
  Q_OBJECT

 private slots:
  // Qt Test calls init() and cleanup() around every data row, not just around each test function,
  // so the routes and refusals of one row are set up on a fresh fixture for the next.
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  // Changes with a true/false result are done exactly on status 200, but for deleting a
  // playlist, which servers answer with 204.
  void booleanChanges_data() {
    // Column names and types must match the QFETCH lines in booleanChanges(), or the fetch fails
    // at run time.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");  // 0: unreachable
    QTest::addColumn<bool>("done");
    // One accepted row per change, 13 in all; the eight rows below add the answers that mark the
    // border between done and not done.
    for (const QString& name : boolChanges().keys()) QTest::addRow("%s 200", qPrintable(name)) << name << 200 << true;
    QTest::newRow("addToCollection 204") << "addToCollection" << 204 << false;
    QTest::newRow("deleteMediaItem 401") << "deleteMediaItem" << 401 << false;
    QTest::newRow("removeFromPlaylist 404") << "removeFromPlaylist" << 404 << false;
    QTest::newRow("clearUserRating 201") << "clearUserRating" << 201 << false;
    QTest::newRow("setUserRating 500") << "setUserRating" << 500 << false;
    QTest::newRow("deletePlaylist unreachable") << "deletePlaylist" << 0 << false;
    QTest::newRow("deletePlaylist 204") << "deletePlaylist" << 204 << true;
    QTest::newRow("deletePlaylist 404") << "deletePlaylist" << 404 << false;
  }
  void booleanChanges() {
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(bool, done);
    const Sent expected = sentFor().value(operation);
    // Status 0 is not an HTTP status, so the route gets 200 instead. An unreachable row can then
    // report false only because of the refused connection, not because of a bad answer.
    server().route(expected.method, expected.path, HttpResponse::text("", status ? status : 200));
    auto c = client();
    if (status == 0) server().refuse();
    const auto result = settle(boolChanges().value(operation)(*c));
    // Both sides are optionals: a task that failed without giving a value would match neither true
    // nor false. A refused change therefore has to come back as a plain false.
    QCOMPARE(result.value, std::optional(done));
    // With the server refusing, there is no request to inspect.
    if (status == 0) return;
    const HttpRequest sent = only(expected.path);
    QCOMPARE(sent.method, expected.method);
    QCOMPARE(queryText(sent), expected.query);
    QVERIFY(sent.body.isEmpty());
  }

  // Calls that leave out every optional argument count as done without contacting the server. The
  // request list is checked after both calls, so it covers them together.
  void nothingToChangeSendsNothing() {
    auto c = client();
    QCOMPARE(settle(c->selectStreams(11)).value, std::optional(true));
    QCOMPARE(settle(c->setMetadataPreferences("101")).value, std::optional(true));
    QVERIFY(server().requests().isEmpty());
  }

  // Changes without a result fail unless the server answers with a 2xx status, so a refused
  // change is never taken as done (the offline sync keeps such actions queued).
  void changesNeedA2xxAnswer_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");  // 0: unreachable
    // Eight changes times six answers give 48 rows, with 0 again standing for unreachable.
    for (const QString& name : requiredChanges().keys())
      for (int status : {200, 204, 401, 404, 500, 0})
        QTest::addRow("%s %d", qPrintable(name), status) << name << status;
  }
  void changesNeedA2xxAnswer() {
    QFETCH(QString, operation);
    QFETCH(int, status);
    const Sent expected = sentFor().value(operation);
    server().route(expected.method, expected.path, HttpResponse::text("", status ? status : 200));
    auto c = client();
    if (status == 0) server().refuse();
    const auto result = settle(requiredChanges().value(operation)(*c));
    // A task without a value has nothing to compare, so its completion is checked before its
    // outcome.
    QVERIFY(result.done);
    if (status >= 200 && status < 300) {
      QVERIFY(result.ok());
    } else {
      // The two kinds of failure must stay distinct: a 404 row expects badResponse, while the 0
      // row expects connectionError because no answer arrived.
      QCOMPARE(result.failureKind(), status ? PlexHttpFailureKind::badResponse : PlexHttpFailureKind::connectionError);
    }
    if (status == 0) return;
    // Refused changes are checked here as well, so a row with 500 still proves that the request
    // was formed correctly.
    const HttpRequest sent = only(expected.path);
    QCOMPARE(sent.method, expected.method);
    QCOMPARE(queryText(sent), expected.query);
    QVERIFY(sent.body.isEmpty());
  }

  void progressWithDuration() {
    auto c = client();
    // The table entry for updateProgress leaves the duration out and expects no such parameter;
    // given here, it is appended last. No route is set, so the call relies on the fake server's
    // default answer being accepted.
    QVERIFY(settle(c->updateProgress("101", 61000, "paused", 5400000)).ok());
    QCOMPARE(queryText(only("/:/timeline")),
             QStringLiteral("ratingKey=101&key=/library/metadata/101&time=61000&state=paused&duration=5400000"));
  }

  // Watch-state events follow a marking the server accepted, and only when the item was given.
  void watchStateEvents() {
    QList<WatchStateEvent> events;
    // The callback keeps a reference to events, so events is declared before listener and is
    // destroyed after it.
    QObject listener;
    WatchStateNotifier::instance().listen(&listener, [&events](const WatchStateEvent& event) { events << event; });
    auto c = client();

    QVERIFY(settle(c->markAsWatched("201", episodeItem("201"))).ok());
    QVERIFY(settle(c->markAsUnwatched("202", episodeItem("202"))).ok());
    QVERIFY(settle(c->markAsWatched("203")).ok());  // no item: no event
    // Waits with the event loop running, since events need not have arrived by the time the
    // markings settle. Three markings succeed but two events are expected, because 203 came
    // without an item.
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events[0].changeType, WatchStateChangeType::watched);
    QCOMPARE(events[0].ratingKey, QStringLiteral("201"));
    QCOMPARE(events[0].globalKey, QStringLiteral("srv-1:201"));
    QCOMPARE(events[0].parents, QStringList({"20", "10"}));
    QCOMPARE(events[1].changeType, WatchStateChangeType::unwatched);
    QCOMPARE(events[1].globalKey, QStringLiteral("srv-1:202"));

    // Refused markings fail and announce nothing.
    events.clear();
    server().route("GET", "/:/scrobble", HttpResponse::text("unauthorized", 401));
    server().route("GET", "/:/unscrobble", HttpResponse::text("not found", 404));
    // The item is passed along, so only the refusal can be the reason for a missing event. The
    // three markings meet 401, 404 and 500 in turn.
    const auto refused = settle(c->markAsWatched("204", episodeItem("204")));
    QCOMPARE(refused.failureKind(), std::optional(PlexHttpFailureKind::badResponse));
    QCOMPARE(refused.failureStatus(), std::optional(401));
    QVERIFY(!settle(c->markAsUnwatched("205", episodeItem("205"))).ok());
    server().answerAll(500);
    QVERIFY(!settle(c->markAsWatched("206", episodeItem("206"))).ok());

    // An event sent afterwards arrives alone.
    WatchStateNotifier::instance().notifyWatched(episodeItem("207"), true);
    // Waiting for nothing to happen has no natural end, so the event for 207 serves as a marker.
    // Had 204 announced itself earlier, the list would hold two entries and 207 would not be the
    // first.
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events[0].ratingKey, QStringLiteral("207"));
  }
};

// Lets a shared test runner start this class, and passes the result of the run back to the caller.
int runChangeOperationsTests(int argc, char** argv) {
  PlexChangeOperationsTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_change_operations.moc"
