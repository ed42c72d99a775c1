// Browsing operations against a fake server: libraries and their content, sorts, filters,
// folders, hubs, continue watching, search, collections, playlists and the server identity.
#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>

#include "log_test_util.h"
#include "operations_fixture.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using nlohmann::json;

namespace {

// A music item. The tests mix it into answers to show that hubs, hub content and on deck leave
// tracks out.
json track(const QString& ratingKey) {
  return {{"ratingKey", ratingKey.toStdString()},
          {"key", "/library/metadata/" + ratingKey.toStdString()},
          {"type", "track"},
          {"title", "Song " + ratingKey.toStdString()}};
}

// Keeps the order of the list, so comparing keys checks the order as well as the content.
QStringList ratingKeys(const QList<PlexMetadata>& items) {
  QStringList keys;
  for (const PlexMetadata& item : items) keys << item.ratingKey;
  return keys;
}

// Compares against the id and name the fixture gives its clients. An empty list passes, so the
// tests also check the keys or the size of the list.
bool allStamped(const QList<PlexMetadata>& items) {
  for (const PlexMetadata& item : items)
    if (item.serverId != QStringLiteral("srv-1") || item.serverName != QStringLiteral("Fake Plex")) return false;
  return true;
}

using ListCount = std::function<QCoro::Task<qsizetype>(PlexClient&)>;

// Wraps a client call that returns a list of any item type into one that returns its length. That
// gives calls with different item types a common type, so they fit in one column of a test table.
template <typename Call>
ListCount counted(Call call) {
  // A coroutine lambda reads its captures from the closure object, not from its own frame. The
  // ListCount must therefore stay alive until the task has finished; unreadableEntriesAreSkipped
  // keeps it in a local variable for that.
  return [call](PlexClient& c) -> QCoro::Task<qsizetype> {
    auto listing = call(c);
    const auto list = co_await listing;
    co_return list.size();
  };
}

}  // namespace

// Lets a ListCount be stored in a QTest data column and fetched again. It has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ListCount)

class PlexBrowseOperationsTest : public QObject, public OperationsFixture {
  Q_OBJECT

 private slots:
  // Each test function and each data row gets a new server, database and response cache, so
  // routes, request counts and cached answers start empty.
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  void librariesAndContent() {
    server().addLibrary(FakePlexServer::library("1", "Movies", "movie"));
    server().addLibrary(FakePlexServer::library("2", "Shows", "show"));
    // The second movie carries two external ids. Whether they are read depends on the last
    // argument of getLibraryContent, which the two listings below compare.
    json withGuid = FakePlexServer::movie("12", "Twelve");
    withGuid["Guid"] = json::array({{{"id", "imdb://tt1"}}, {{"id", "tmdb://603"}}});
    server().route("GET", "/library/sections/{id}/all",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("11", "Eleven"), withGuid})}}));
    auto c = client();

    const auto libraries = settle(c->getLibraries());
    QVERIFY(libraries.ok());
    QCOMPARE(libraries.value->size(), 2);
    QCOMPARE(libraries.value->at(1).title, QStringLiteral("Shows"));
    QCOMPARE(libraries.value->at(1).serverId, std::optional<QString>("srv-1"));
    QCOMPARE(libraries.value->at(1).serverName, std::optional<QString>("Fake Plex"));

    // Paging goes into the query (never headers); a filter of the same name replaces it in place.
    PlexFilterMap filters;
    filters.insert("type", "1");
    // Has the same name as the paging parameter made from the size argument, so 50 takes the place
    // of 1000 and keeps its position right after the start; type and sort follow in the order
    // inserted.
    filters.insert("X-Plex-Container-Size", "50");
    filters.insert("sort", "titleSort");
    const auto content = settle(c->getLibraryContent("1", filters, 1000, 1000));
    QVERIFY(content.ok());
    QCOMPARE(ratingKeys(*content.value), QStringList({"11", "12"}));
    QVERIFY(allStamped(*content.value));
    QVERIFY(!content.value->at(1).tmdbId);  // plain reading
    // The lookup gives an empty request unless exactly one was received, so it has to come before
    // the second listing of the same path.
    const HttpRequest sent = only("/library/sections/1/all");
    QCOMPARE(queryText(sent), QStringLiteral("X-Plex-Container-Start=1000&X-Plex-Container-Size=50&type=1&sort=titleSort"));
    QVERIFY(sent.header("X-Plex-Container-Start").isEmpty());

    const auto withImages = settle(c->getLibraryContent("1", {}, std::nullopt, std::nullopt, nullptr, true));
    QCOMPARE(withImages.value->at(1).tmdbId, std::optional<QString>("603"));
    QVERIFY(allStamped(*withImages.value));

    // The cancel token aborts the listing.
    server().stall();
    // The client gets a pointer to the token, so the token has to outlive the pending task.
    PlexCancelToken token;
    auto pending = start(c->getLibraryContent("1", {}, 0, 50, &token));
    // Two listings went out above, so the third request is the one being cancelled. Waiting for it
    // means the cancel hits a request already at the server, not one still to be sent.
    QTRY_COMPARE(server().requestsTo("/library/sections/1/all").size(), 3);
    token.cancel();
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->failureKind(), std::optional(PlexHttpFailureKind::cancel));
  }

  void firstCharacters() {
    server().route("GET", "/library/sections/{id}/firstCharacter",
                   FakePlexServer::container({{"Directory", json::array({{{"size", 5}, {"key", "A"}, {"title", "A"}},
                                                                          {{"size", 2}, {"key", "B"}, {"title", "B"}}})}}));
    auto c = client();
    PlexFilterMap filters;
    filters.insert("genre", "7");
    // The type is an argument of its own and goes first in the query, before the filters: type=2,
    // then genre=7.
    const auto letters = settle(c->getFirstCharacters("3", filters, 2));
    QVERIFY(letters.ok());
    QCOMPARE(letters.value->size(), 2);
    QCOMPARE(letters.value->at(0).title, QStringLiteral("A"));
    QCOMPARE(letters.value->at(0).size, qint64(5));
    QCOMPARE(queryText(only("/library/sections/3/firstCharacter")), QStringLiteral("type=2&genre=7"));

    server().answerAll(500);
    // A server error reaches the caller here, unlike in librarySorts, where a built-in list takes
    // its place.
    QCOMPARE(settle(c->getFirstCharacters("3")).failureKind(), std::optional(PlexHttpFailureKind::badResponse));
  }

  void librarySorts_data() {
    QTest::addColumn<QString>("answer");  // "refuse", "text" or a Directory list
    QTest::addColumn<QStringList>("keys");
    // The sorts the client offers by itself when the server gives none it can use.
    const QStringList fallback = {"titleSort", "addedAt", "originallyAvailableAt", "rating"};
    QTest::newRow("server sorts") << R"([{"key":"lastViewedAt","descKey":"lastViewedAt:desc","title":"Last Viewed"}])"
                                  << QStringList{"lastViewedAt"};
    QTest::newRow("empty list") << "[]" << fallback;
    QTest::newRow("error page") << "text" << fallback;
    QTest::newRow("unreachable") << "refuse" << fallback;
  }
  // The call succeeds in all four rows: an empty list, an error page and an unreachable server
  // lead to the same four sorts, and the one sort sent by the server is used as it stands.
  void librarySorts() {
    QFETCH(QString, answer);
    QFETCH(QStringList, keys);
    if (answer == "text")
      server().route("GET", "/library/sections/{id}/sorts", HttpResponse::text("nope", 404));
    else if (answer != "refuse")
      server().route("GET", "/library/sections/{id}/sorts",
                     FakePlexServer::container({{"Directory", json::parse(answer.toStdString())}}));
    auto c = client();
    // Done after the client has been made from the server's address, so that only the request
    // itself meets the refusal.
    if (answer == "refuse") server().refuse();
    const auto sorts = settle(c->getLibrarySorts("1"));
    QVERIFY(sorts.ok());
    QStringList got;
    for (const PlexSort& sort : *sorts.value) got << sort.key;
    QCOMPARE(got, keys);
    // Four keys mark the fallback rows; the row with a server answer has one key, and its fields
    // are not those checked here.
    if (keys.size() == 4) {
      // The title sort has no descending key of its own and defaults to ascending, while rating
      // names "rating:desc".
      QCOMPARE(sorts.value->at(0).descKey, std::optional<QString>());
      QCOMPARE(sorts.value->at(0).defaultDirection, std::optional<QString>("asc"));
      QCOMPARE(sorts.value->at(1).title, QStringLiteral("Date Added"));
      QCOMPARE(sorts.value->at(3).descKey, std::optional<QString>("rating:desc"));
    }
  }

  void filtersAndValues() {
    server().route("GET", "/library/sections/{id}/filters",
                   FakePlexServer::container({{"Directory", json::array({{{"filter", "genre"},
                                                                          {"filterType", "string"},
                                                                          {"key", "/library/sections/1/genre"},
                                                                          {"title", "Genre"},
                                                                          {"type", "filter"}}})}}));
    // Answers the path that the filter above names as its key, so the values can be fetched by
    // following that key.
    server().route("GET", "/library/sections/{id}/genre",
                   FakePlexServer::container({{"Directory", json::array({{{"key", "7"}, {"title", "Drama"}}})}}));
    auto c = client();
    const auto filters = settle(c->getLibraryFilters("1"));
    QVERIFY(filters.ok());
    QCOMPARE(filters.value->size(), 1);
    QCOMPARE(filters.value->at(0).key, QStringLiteral("/library/sections/1/genre"));

    // The caller adds a query to the key; it must arrive as a real query, not as an escaped part
    // of the path.
    const auto values = settle(c->getFilterValues(filters.value->at(0).key + "?type=1"));
    QVERIFY(values.ok());
    QCOMPARE(values.value->size(), 1);
    QCOMPARE(values.value->at(0).title, QStringLiteral("Drama"));
    QCOMPARE(queryText(only("/library/sections/1/genre")), QStringLiteral("type=1"));

    // A key that leads off this server is refused before anything is sent (the token
    // travels with every request).
    const int before = server().requests().size();
    // Starts with a slash like a path on this server, but two slashes name another host, so
    // checking the first character would not be enough.
    QVERIFY(!settle(c->getFilterValues("//elsewhere.example/genre")).ok());
    QVERIFY(!settle(c->getFilterValues("http://elsewhere.example/genre")).ok());
    QCOMPARE(server().requests().size(), before);
  }

  void folders() {
    // Covers the shapes a folder listing can mix: a full movie, an entry without a rating key or
    // type, an entry with a numeric title, a subfolder, and a subfolder without a title. Of these
    // five, four are kept, with the Metadata entries before the Directory ones.
    const json listing = FakePlexServer::container(
        {{"Metadata", json::array({FakePlexServer::movie("21", "Full"),
                                    {{"key", "/library/metadata/22"}, {"title", "Loose"}, {"year", 2001}},
                                    {{"ratingKey", "23"}, {"key", "/x"}, {"title", 5}}})},
         {"Directory", json::array({{{"key", "/library/sections/1/folder?parent=9"}, {"title", "Sub"}},
                                     {{"key", "/library/sections/1/folder?parent=10"}}})}});
    server().route("GET", "/library/sections/{id}/folder", listing);
    auto c = client();
    const auto root = settle(c->getLibraryFolders("1"));
    QVERIFY(root.ok());
    QCOMPARE(queryText(only("/library/sections/1/folder")), QStringLiteral("includeCollections=0"));
    const QList<PlexMetadata>& items = *root.value;
    QCOMPARE(items.size(), 4);  // the entry with a wrong kind of title is skipped
    QCOMPARE(items[0].ratingKey, QStringLiteral("21"));
    QCOMPARE(items[0].type, QStringLiteral("movie"));
    QCOMPARE(items[1].ratingKey, QStringLiteral("/library/metadata/22"));  // minimal: the key stands in
    QCOMPARE(items[1].type, QStringLiteral("folder"));
    QCOMPARE(items[1].year, std::optional<qint64>(2001));
    QCOMPARE(items[2].title, QStringLiteral("Sub"));
    QCOMPARE(items[3].title, QStringLiteral("Untitled"));
    QCOMPARE(items[3].type, QStringLiteral("folder"));
    QCOMPARE(items[3].ratingKey, QStringLiteral("/library/sections/1/folder?parent=10"));
    QVERIFY(allStamped(items));

    // The children are read from the same path as the root, so the earlier request has to go for
    // the lookup below to find exactly one.
    server().clearRequests();
    // The key holds its own query, parent=9, and that is all that is sent: the includeCollections
    // parameter of the root listing is not added.
    const auto children = settle(c->getFolderChildren(items[2].key));
    QCOMPARE(children.value->size(), 4);
    QCOMPARE(queryText(only("/library/sections/1/folder")), QStringLiteral("parent=9"));

    // Off-server keys and failures give an empty list.
    server().clearRequests();
    // The optional holds an empty list, which means the call succeeded with nothing to show; a
    // failure would leave the optional itself empty.
    QCOMPARE(settle(c->getFolderChildren("//elsewhere.example/folder")).value, std::optional(QList<PlexMetadata>()));
    QVERIFY(server().requests().isEmpty());
    server().answerAll(500);
    QCOMPARE(settle(c->getLibraryFolders("1")).value, std::optional(QList<PlexMetadata>()));
  }

  void hubs() {
    // Six entries, of which two survive. The first hub loses its track but keeps movie 31, the
    // music hub has nothing left once its track is gone, the third is empty from the start, 7 is
    // not an object, and the next has a numeric title. The last hub is kept whole.
    const json hubs = json::array(
        {FakePlexServer::hub("movie.recent", "Recently Added", "movie",
                             json::array({FakePlexServer::movie("31", "Kept"), track("32")}), true),
         FakePlexServer::hub("music.recent", "Music", "track", json::array({track("33")})),
         FakePlexServer::hub("empty", "Nothing", "movie", json::array()),
         7,
         {{"title", 5}, {"Metadata", json::array({FakePlexServer::movie("34", "Lost")})}},
         FakePlexServer::hub("show.ondeck", "On Deck", "show", json::array({FakePlexServer::show("35", "Show")}))});
    server().route("GET", "/hubs/sections/{id}", FakePlexServer::container({{"Hub", hubs}}));
    server().route("GET", "/hubs", FakePlexServer::container({{"Hub", hubs}}));
    auto c = client();

    const auto library = settle(c->getLibraryHubs("2", 4));
    QVERIFY(library.ok());
    QCOMPARE(library.value->size(), 2);
    const PlexHub& first = library.value->at(0);
    QCOMPARE(first.hubIdentifier, std::optional<QString>("movie.recent"));
    QCOMPARE(first.title, QStringLiteral("Recently Added"));
    // The key comes from the answer and is kept unchanged: it says section 1 although section 2
    // was asked for.
    QCOMPARE(first.key, QStringLiteral("/hubs/sections/1/movie.recent"));
    QVERIFY(first.more);
    QCOMPARE(ratingKeys(first.items), QStringList{"31"});
    QVERIFY(allStamped(first.items));
    QCOMPARE(first.serverId, std::optional<QString>("srv-1"));
    QCOMPARE(first.serverName, std::optional<QString>("Fake Plex"));
    QCOMPARE(ratingKeys(library.value->at(1).items), QStringList{"35"});
    // The limit argument is sent as count; the global call below passes none and sends 10.
    QCOMPARE(queryText(only("/hubs/sections/2")), QStringLiteral("count=4&includeGuids=1"));

    const auto global = settle(c->getGlobalHubs());
    QCOMPARE(global.value->size(), 2);
    QCOMPARE(queryText(only("/hubs")), QStringLiteral("count=10&includeGuids=1"));

    server().answerAll(500);
    // A failed request gives an empty list instead of an error, so a screen without hubs looks the
    // same in both cases.
    QCOMPARE(settle(c->getLibraryHubs("2")).value, std::optional(QList<PlexHub>()));
    QCOMPARE(settle(c->getGlobalHubs()).value, std::optional(QList<PlexHub>()));
  }

  void hubContent() {
    server().route("GET", "/hubs/sections/1/movie.recent",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("41", "M"), track("42"),
                                                                         FakePlexServer::show("43", "S")})}}));
    auto c = client();
    // The key of a hub is used directly as the path to request, and the track in the answer is
    // left out as it is in the hubs themselves.
    const auto items = settle(c->getHubContent("/hubs/sections/1/movie.recent"));
    QCOMPARE(ratingKeys(*items.value), QStringList({"41", "43"}));
    QVERIFY(allStamped(*items.value));

    server().clearRequests();
    // A full address is answered with an empty list and no request. getFilterValues fails for the
    // same kind of key, so callers of the two must not expect the same outcome.
    QCOMPARE(settle(c->getHubContent("https://elsewhere.example/hubs")).value, std::optional(QList<PlexMetadata>()));
    QVERIFY(server().requests().isEmpty());
  }

  void onDeck() {
    json episode = FakePlexServer::episode("52", "51", "50", 3);
    // The logo is given as one of the item's images and must end up in the clearLogo field,
    // checked below.
    episode["Image"] = json::array({{{"type", "clearLogo"}, {"url", "/library/metadata/50/clearLogo/1"}}});
    server().route("GET", "/library/onDeck",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("53", "M"), track("54"), episode})}}));
    auto c = client();
    const auto all = settle(c->getOnDeck());
    QCOMPARE(ratingKeys(*all.value), QStringList({"53", "52"}));
    QVERIFY(allStamped(*all.value));
    QCOMPARE(all.value->at(1).clearLogo, std::optional<QString>("/library/metadata/50/clearLogo/1"));

    // The fake gives the same answer to each of these calls, so the choice is made by the client:
    // library "1" keeps the movie, "7" matches nothing, and "shows" keeps the episode.
    QCOMPARE(ratingKeys(*settle(c->getOnDeckForLibrary("1")).value), QStringList{"53"});  // librarySectionID 1
    QCOMPARE(ratingKeys(*settle(c->getOnDeckForLibrary("7")).value), QStringList());
    QCOMPARE(ratingKeys(*settle(c->getOnDeckForLibrary("shows")).value), QStringList{"52"});  // no section id

    server().answerAll(500);
    // The full list passes the failure on, so a caller can tell an error from having nothing to
    // continue.
    QCOMPARE(settle(c->getOnDeck()).failureKind(), std::optional(PlexHttpFailureKind::badResponse));
  }

  void search() {
    // Covers what the search keeps and drops. The episode and collection hubs are left out, and so
    // is entry 62, which has a rating key and nothing else. Items listed under Directory are read
    // as well as those under Metadata, which brings in 64 after 63.
    const json hubs = json::array(
        {{{"type", "episode"}, {"Metadata", json::array({FakePlexServer::episode("60", "1", "2", 1)})}},
         {{"type", "movie"}, {"Metadata", json::array({FakePlexServer::movie("61", "Found"), {{"ratingKey", "62"}}})}},
         {{"type", "show"},
          {"Metadata", json::array({FakePlexServer::show("63", "Show")})},
          {"Directory", json::array({FakePlexServer::show("64", "Listed")})}},
         {{"type", "collection"}, {"Metadata", json::array({FakePlexServer::collection("65", "C")})}}});
    server().route("GET", "/hubs/search", FakePlexServer::container({{"Hub", hubs}}));
    auto c = client();
    const auto found = settle(c->search("star wars"));
    QVERIFY(found.ok());
    QCOMPARE(ratingKeys(*found.value), QStringList({"61", "63", "64"}));
    QVERIFY(allStamped(*found.value));
    // The text is compared decoded, so the space shows as a space; the limit of 10 is the default.
    QCOMPARE(queryText(only("/hubs/search")), QStringLiteral("query=star wars&limit=10&includeCollections=1"));

    server().answerAll(500);
    QCOMPARE(settle(c->search("x")).failureKind(), std::optional(PlexHttpFailureKind::badResponse));
  }

  void extras() {
    server().route("GET", "/library/metadata/{key}/extras",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("66", "Trailer")})}}));
    auto c = client();
    QCOMPARE(ratingKeys(*settle(c->getExtras("1")).value), QStringList{"66"});
    server().answerAll(500);
    // Extras are treated as optional: a server error gives an empty list, not a failure.
    QCOMPARE(settle(c->getExtras("1")).value, std::optional(QList<PlexMetadata>()));
  }

  void collections() {
    server().route("GET", "/library/sections/{id}/collections",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::collection("71", "Saga"),
                                                                         FakePlexServer::movie("72", "Stray")})}}));
    server().route("GET", "/library/collections/{key}/children",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("73", "Part")})}}));
    // The route below holds a reference to this counter, so it has to live until the last request
    // of the test. The first POST is answered with a new collection, later ones with an empty
    // container.
    int created = 0;
    server().route("POST", "/library/collections", [&created](const HttpRequest&, const QStringList&) {
      return ++created == 1
                 ? FakePlexServer::json(FakePlexServer::container({{"Metadata", json::array({FakePlexServer::collection("80", "Best")})}}))
                 : FakePlexServer::json(FakePlexServer::container());
    });
    auto c = client();

    const auto list = settle(c->getLibraryCollections("1"));
    // The movie in the answer is dropped because a list of collections keeps just entries of that
    // type.
    QCOMPARE(ratingKeys(*list.value), QStringList{"71"});
    QVERIFY(allStamped(*list.value));
    QCOMPARE(queryText(only("/library/sections/1/collections")), QStringLiteral("includeGuids=1"));
    QCOMPARE(ratingKeys(*settle(c->getCollectionItems("71")).value), QStringList{"73"});

    // Two layers of optional: the outer one says that the task finished with a value, the inner
    // one holds the new collection's id.
    QCOMPARE(settle(c->createCollection("1", "Best", 1)).value, std::make_optional(std::optional<QString>("80")));
    // The answer names no collection, so the inner optional is empty although the request itself
    // went well.
    QCOMPARE(settle(c->createCollection("1", "Again")).value, std::make_optional(std::optional<QString>()));
    const auto posts = server().requestsTo("/library/collections");
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[0].method, QByteArray("POST"));
    QCOMPARE(queryText(posts[0]), QStringLiteral("type=1&title=Best&smart=0&sectionId=1&uri="));
    // Without a type argument the parameter is left out altogether, while the empty uri is still
    // sent.
    QCOMPARE(queryText(posts[1]), QStringLiteral("title=Again&smart=0&sectionId=1&uri="));
    QVERIFY(posts[0].body.isEmpty());

    server().answerAll(500);
    QCOMPARE(settle(c->getLibraryCollections("1")).value, std::optional(QList<PlexMetadata>()));
    QCOMPARE(settle(c->getCollectionItems("71")).value, std::optional(QList<PlexMetadata>()));
    // A server error gives the same result as an answer without a collection, so a caller cannot
    // tell the two apart by the value.
    QCOMPARE(settle(c->createCollection("1", "Best")).value, std::make_optional(std::optional<QString>()));
  }

  // In a list answer an entry that does not read is skipped with a warning naming the field;
  // the rest of the list is kept.
  void unreadableEntriesAreSkipped_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("entry");  // a readable entry; the bad one has a numeric title
    QTest::addColumn<ListCount>("call");
    // Entries travel through the table as JSON text and are parsed again in the test.
    const QByteArray movie = QByteArray::fromStdString(FakePlexServer::movie("5", "Heat").dump());
    const QByteArray collection = QByteArray::fromStdString(FakePlexServer::collection("71", "Saga").dump());
    // Turns plain literals into the column types, so each row below reads as name, path, list
    // name, readable entry and call.
    const auto add = [](const char* name, const char* path, const char* list, const QByteArray& entry, ListCount call) {
      QTest::newRow(name) << QString(path) << QString(list) << entry << call;
    };
    add("libraries", "/library/sections", "Directory",
        QByteArray::fromStdString(FakePlexServer::library("1", "Movies", "movie").dump()),
        counted([](PlexClient& c) { return c.getLibraries(); }));
    add("content", "/library/sections/1/all", "Metadata", movie,
        counted([](PlexClient& c) { return c.getLibraryContent("1"); }));
    // Same path and entry as the row above, but with reading of external ids switched on, which
    // must skip unreadable entries just the same.
    add("content with guids", "/library/sections/1/all", "Metadata", movie,
        counted([](PlexClient& c) { return c.getLibraryContent("1", {}, std::nullopt, std::nullopt, nullptr, true); }));
    add("collections", "/library/sections/1/collections", "Metadata", collection,
        counted([](PlexClient& c) { return c.getLibraryCollections("1"); }));
    add("collection items", "/library/collections/71/children", "Metadata", movie,
        counted([](PlexClient& c) { return c.getCollectionItems("71"); }));
    add("playlists", "/playlists", "Metadata",
        QByteArray::fromStdString(FakePlexServer::playlist("90", "Mine", 3).dump()),
        counted([](PlexClient& c) { return c.getPlaylists(); }));
    add("on deck", "/library/onDeck", "Metadata", movie, counted([](PlexClient& c) { return c.getOnDeck(); }));
    add("children", "/library/metadata/5/children", "Metadata", movie,
        counted([](PlexClient& c) { return c.getChildren("5"); }));
    add("filters", "/library/sections/1/filters", "Directory", R"({"filter":"genre","key":"/x","title":"Genre"})",
        counted([](PlexClient& c) { return c.getLibraryFilters("1"); }));
    add("sorts", "/library/sections/1/sorts", "Directory", R"({"key":"titleSort","title":"Title"})",
        counted([](PlexClient& c) { return c.getLibrarySorts("1"); }));
  }
  void unreadableEntriesAreSkipped() {
    QFETCH(QString, path);
    QFETCH(QString, list);
    QFETCH(QByteArray, entry);
    QFETCH(ListCount, call);
    const json good = json::parse(entry.toStdString());
    // A copy of the readable entry that differs in the title alone, so the skipping can be put
    // down to that field.
    json bad = good;
    bad["title"] = 5;
    server().route("GET", path,
                   FakePlexServer::container({{list.toStdString(), json::array({good, bad, good, "not an object"})}}));
    // The log is shared by the whole process; without clearing it, a warning from an earlier row
    // could satisfy the check at the end.
    MemoryLogOutput::clearLogs();
    auto c = client();
    const auto count = settle(call(*c));
    QVERIFY(count.ok());
    // Four entries were sent: two readable ones, the one with the numeric title, and a string
    // where an object belongs. The readable entry after the bad one is counted too, so reading
    // goes on past a bad entry.
    QCOMPARE(*count.value, 2);
    QVERIFY(logged(QStringLiteral("\"title\" must be a string")));
  }

  void playlists() {
    server().route("GET", "/playlists",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::playlist("90", "Mine", 3)})}}));
    server().route("GET", "/playlists/{id}/items",
                   FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("91", "Entry")})}}));
    // Works like the counter in the collections test: the first POST returns a playlist, later
    // ones an empty list.
    int created = 0;
    server().route("POST", "/playlists", [&created](const HttpRequest&, const QStringList&) {
      return ++created == 1
                 ? FakePlexServer::json(FakePlexServer::container({{"Metadata", json::array({FakePlexServer::playlist("92", "New")})}}))
                 : FakePlexServer::json(FakePlexServer::container({{"Metadata", json::array()}}));
    });
    auto c = client();

    const auto all = settle(c->getPlaylists());
    QCOMPARE(all.value->size(), 1);
    QCOMPARE(all.value->at(0).title, QStringLiteral("Mine"));
    QCOMPARE(all.value->at(0).leafCount, std::optional<qint64>(3));
    QCOMPARE(all.value->at(0).serverId, std::optional<QString>("srv-1"));
    QCOMPARE(all.value->at(0).serverName, std::optional<QString>("Fake Plex"));
    QCOMPARE(queryText(only("/playlists")), QStringLiteral("playlistType=video"));
    // Both calls must give equal lists, server id and name included.
    QCOMPARE(settle(c->getLibraryPlaylists()).value, all.value);

    QCOMPARE(ratingKeys(*settle(c->getPlaylist("90")).value), QStringList{"91"});

    const auto made = settle(c->createPlaylist("New", "server://m/com.plexapp.plugins.library/library/metadata/5"));
    // Checks both layers, the finished task and the playlist inside it, before the lines below
    // reach through them.
    QVERIFY(made.ok() && *made.value);
    QCOMPARE((*made.value)->ratingKey, QStringLiteral("92"));
    // A playlist just created carries no server id, unlike those from getPlaylists, so code that
    // needs the id has to get it elsewhere.
    QCOMPARE((*made.value)->serverId, std::optional<QString>());
    // The path has received GET requests as well, so the single-request lookup would find too
    // many; the last one is the POST.
    QCOMPARE(queryText(server().requestsTo("/playlists").last()),
             QStringLiteral("type=video&title=New&smart=0&uri=server://m/com.plexapp.plugins.library/library/metadata/5"));
    // An answer with an empty list is no error, but there is no playlist to return.
    QCOMPARE(settle(c->createPlaylist("Empty", "u")).value, std::make_optional(std::optional<PlexPlaylist>()));

    server().answerAll(500);
    // After a server error both lists come back empty and the creation gives no playlist; none of
    // the three raises a failure.
    QCOMPARE(settle(c->getPlaylists()).value, std::optional(QList<PlexPlaylist>()));
    QCOMPARE(settle(c->getPlaylist("90")).value, std::optional(QList<PlexMetadata>()));
    QCOMPARE(settle(c->createPlaylist("New", "u")).value, std::make_optional(std::optional<PlexPlaylist>()));
  }

  void identityAndItemUris() {
    server().setMachineIdentifier("machine-M");
    auto c = client();
    QCOMPARE(settle(c->getMachineIdentifier()).value, std::make_optional(std::optional<QString>("machine-M")));
    // A comma-separated list of ids goes into the URI as it is, behind the server's identifier.
    QCOMPARE(settle(c->buildMetadataUri("12,13")).value,
             std::optional<QString>("server://machine-M/com.plexapp.plugins.library/library/metadata/12,13"));
    // One request from getMachineIdentifier and one from buildMetadataUri, which looks up the
    // identifier by itself.
    QCOMPARE(server().requestsTo("/").size(), 2);  // asked anew every time

    // An answer without a readable identifier: nothing, and no URI.
    server().route("GET", "/", FakePlexServer::container({{"machineIdentifier", 42}}));
    // The identifier is a number here, not a string. Both lookups treat that as having none, while
    // building a URI cannot go on without one and fails with a message.
    QCOMPARE(settle(c->getMachineIdentifier()).value, std::make_optional(std::optional<QString>()));
    QCOMPARE(settle(c->fetchMachineIdentifier()).value, std::make_optional(std::optional<QString>()));
    QCOMPARE(settle(c->buildMetadataUri("12")).failureText(), QStringLiteral("Could not get server machine identifier"));
    // A failed request: nothing from the quiet form; the others raise the request's failure, so
    // that a user is told its kind in words.
    server().refuse();
    QCOMPARE(settle(c->getMachineIdentifier()).value, std::make_optional(std::optional<QString>()));
    QCOMPARE(settle(c->fetchMachineIdentifier()).failureKind(), std::optional(PlexHttpFailureKind::connectionError));
    QCOMPARE(settle(c->buildMetadataUri("12")).failureKind(), std::optional(PlexHttpFailureKind::connectionError));
  }

  // Ids given by callers stay one path segment.
  void idsStayOneSegment() {
    server().route("GET", "/library/sections/{id}/all", FakePlexServer::container());
    auto c = client();
    // The id holds slashes, a question mark and a hash, each of which would change the request if
    // sent unescaped. The route stands for one segment, so a successful answer already shows that
    // the id stayed whole.
    QVERIFY(settle(c->getLibraryContent("1/../../../:/prefs?x=1#")).ok());
    QCOMPARE(server().requests().last().path(), QStringLiteral("/library/sections/1%2F..%2F..%2F..%2F%3A%2Fprefs%3Fx%3D1%23/all"));
    // The outcome is ignored on purpose, as no route is set for this request; the path and method
    // that arrived are what counts.
    settle(c->deletePlaylist("../library/sections/1"));
    // The dots stay as they are. With the slashes escaped to %2F they are part of a longer name
    // and no longer a step up to the parent folder.
    QCOMPARE(server().requests().last().path(), QStringLiteral("/playlists/..%2Flibrary%2Fsections%2F1"));
    QCOMPARE(server().requests().last().method, QByteArray("DELETE"));
  }
};

// Called from the main function of the operation tests, which has already created the application
// object that the event loop needs.
int runBrowseOperationsTests(int argc, char** argv) {
  PlexBrowseOperationsTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_browse_operations.moc"
