/*
 * Builds two fake media servers with fixed contents and joins them to the application's shared
 * root state. The constructor sets identity and token, starts both servers and registers the
 * second one's answers; connect() then reads their ports, connects them through the root's
 * providers and loads the library list. The answers are lambdas that read the fixture's members
 * when a request comes in, so titles, extras and failures set after construction count from the
 * next request. Those lambdas hold a pointer to the fixture, so it must stay at one address while
 * the servers run. disconnect() belongs before its destruction, because the root outlives each
 * fixture.
 */
#include "library_fixture.h"

#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "services/storage_service.h"

#include <QUrlQuery>

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

namespace {

// Describes a fake as a server with one plain HTTP connection on the loopback address. Port and
// base URL are read here, so the fake must already be started.
PlexServer serverFor(const FakePlexServer& fake, const QString& id, const QString& name, const QString& token) {
  PlexServer server;
  server.name = name;
  server.clientIdentifier = id;
  server.accessToken = token;
  PlexConnection c;
  c.protocol = QStringLiteral("http");
  c.address = QStringLiteral("127.0.0.1");
  c.port = fake.port();
  c.uri = fake.baseUrl();
  c.local = true;
  server.connections = {c};
  return server;
}

// Answers only requests that carry the server's token.
FakePlexServer::Handler guarded(const QString& token, FakePlexServer::Handler handler) {
  // Token and handler are captured by value because the returned lambda outlives this call. The
  // check comes first, so a request with the wrong token gets 401 and never reaches the handler.
  return [token, handler](const HttpRequest& r, const QStringList& c) {
    if (r.header("X-Plex-Token") != token.toUtf8()) return HttpResponse::text("unauthorized", 401);
    return handler(r, c);
  };
}

// Only the first character counts, in upper case: "b Film" gives "B". Digits, accented letters
// such as "Ä" and an empty title all give "#".
QString letterOf(const QString& title) {
  const QChar c = title.isEmpty() ? QChar() : title.at(0).toUpper();
  return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QString(c) : QStringLiteral("#");
}

}  // namespace

QStringList LibraryServers::generatedTitles(int count) {
  QStringList titles;
  for (int i = 0; i < count; ++i) {
    // Integer division spreads the letters evenly in rising order: with 1200 titles, index 0 gives
    // A, 554 is the first M and 1154 the first Z, since 1154 * 26 / 1200 is 25. A count of zero
    // never enters the loop, so nothing is divided by zero.
    const QChar letter = QChar('A' + (i * 26) / count);
    // Padding the number to five digits makes text order equal index order, as in "A Film 00002"
    // before "A Film 00010".
    titles.append(QStringLiteral("%1 Film %2").arg(letter).arg(i, 5, 10, QLatin1Char('0')));
  }
  return titles;
}

LibraryServers::LibraryServers() {
  // At 500 items a page, 1200 titles take three requests: two full pages and a last one of 200.
  titles_ = generatedTitles(1200);
  first_.setMachineIdentifier(kFirstId);
  second_.setMachineIdentifier(kSecondId);
  // connect() repeats this token as a literal, so the two must change together.
  first_.setToken(QStringLiteral("token-one"));
  second_.setToken(kSecondToken);
  first_.start();
  second_.start();
  // One library here and two on the second server make the three that connect() checks for.
  first_.addLibrary(FakePlexServer::library(QStringLiteral("1"), QStringLiteral("Filme"), QStringLiteral("movie")));
  second_.addLibrary(FakePlexServer::library(QStringLiteral("2"), QStringLiteral("Spielfilme"), QStringLiteral("movie")));
  second_.addLibrary(FakePlexServer::library(QStringLiteral("3"), QStringLiteral("Serien"), QStringLiteral("show")));

  const QString token = kSecondToken;
  // The section id, sort and filter parameters are not looked at: each page is a slice of titles_
  // in list order. Tests check those parameters in the request log, not by the items returned.
  second_.route("GET", QStringLiteral("/library/sections/{id}/all"), guarded(token, [this](const HttpRequest& r, const QStringList&) {
    const QUrlQuery q = r.query();
    const int start = q.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
    const int size = q.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toInt();
    // The default of -1 turns failing off. With failFrom_ at 500, the page starting at 0 is still
    // served and the one starting at 500 gets the error.
    if (failFrom_ >= 0 && start >= failFrom_) return HttpResponse::text("broken", 500);
    nlohmann::json items = nlohmann::json::array();
    // The upper bound is cut to the list's length: start 1000 and size 500 over 1200 titles give
    // 200 items. A start past the end gives an empty page, still with the full totalSize.
    for (int i = start; i < std::min<int>(start + size, int(titles_.size())); ++i) {
      nlohmann::json m = FakePlexServer::movie(QString::number(1000 + i), titles_[i]);
      m["titleSort"] = titles_[i].toStdString();
      // Runs after the standard fields are set and before the record is copied into the page, so a
      // test can override those fields too.
      if (extras_) extras_(i, m);
      items.push_back(m);
    }
    return FakePlexServer::json(FakePlexServer::container({{"Metadata", items}, {"totalSize", titles_.size()}}));
  }));
  second_.route("GET", QStringLiteral("/library/sections/{id}/firstCharacter"), guarded(token, [this](const HttpRequest&, const QStringList&) {
    nlohmann::json buckets = nlohmann::json::array();
    // QMap iterates in key order, "#" before "A" to "Z", so summing the sizes of the earlier
    // buckets gives a letter's first index in a sorted title list.
    QMap<QString, int> counts;
    for (const QString& title : titles_) ++counts[letterOf(title)];
    for (auto it = counts.begin(); it != counts.end(); ++it)
      buckets.push_back({{"key", it.key().toStdString()}, {"title", it.key().toStdString()}, {"size", it.value()}});
    // Extra buckets are appended, not merged, so a letter counted above can occur twice. The unset
    // value is a JSON null, over which this loop runs zero times.
    for (const auto& extra : firstCharOverride_) buckets.push_back(extra);
    return FakePlexServer::json(FakePlexServer::container({{"Directory", buckets}}));
  }));
  // The first path capture is the section id. It goes into each key, so section 2's genre filter
  // points at section 2's genre route below.
  second_.route("GET", QStringLiteral("/library/sections/{id}/filters"), guarded(token, [](const HttpRequest&, const QStringList& c) {
    const std::string section = c.value(0).toStdString();
    nlohmann::json filters = {
        {{"filter", "genre"}, {"filterType", "string"}, {"key", "/library/sections/" + section + "/genre"}, {"title", "Genre"}, {"type", "filter"}},
        {{"filter", "unwatched"}, {"filterType", "boolean"}, {"key", "/library/sections/" + section + "/unwatched"}, {"title", "Unwatched"}, {"type", "filter"}},
        {{"filter", "year"}, {"filterType", "integer"}, {"key", "/library/sections/" + section + "/year"}, {"title", "Year"}, {"type", "filter"}}};
    return FakePlexServer::json(FakePlexServer::container({{"Directory", filters}}));
  }));
  second_.route("GET", QStringLiteral("/library/sections/{id}/genre"), guarded(token, [](const HttpRequest&, const QStringList& c) {
    const std::string section = c.value(0).toStdString();
    // Each value's id sits in the query of its key; the filter sheet is expected to report "31"
    // for the first one.
    nlohmann::json values = {{{"key", "/library/sections/" + section + "/all?genre=31"}, {"title", "Komödie"}},
                             {{"key", "/library/sections/" + section + "/all?genre=32"}, {"title", "Drama"}}};
    return FakePlexServer::json(FakePlexServer::container({{"Directory", values}}));
  }));
  second_.route("GET", QStringLiteral("/library/sections/{id}/sorts"), guarded(token, [](const HttpRequest&, const QStringList&) {
    // Only addedAt brings its own descending key. For the others the client has to append ":desc"
    // itself, so both cases are covered.
    nlohmann::json sorts = {{{"key", "titleSort"}, {"title", "Title"}, {"defaultDirection", "asc"}},
                            {{"key", "addedAt"}, {"descKey", "addedAt:desc"}, {"title", "Date Added"}, {"defaultDirection", "desc"}},
                            {{"key", "rating"}, {"title", "Rating"}, {"defaultDirection", "desc"}}};
    return FakePlexServer::json(FakePlexServer::container({{"Directory", sorts}}));
  }));
  // Folders: two top folders and a film; folder "/library/sections/3/folder?parent=10" holds a
  // sub-folder and an episode.
  second_.route("GET", QStringLiteral("/library/sections/{id}/folder"), guarded(token, [](const HttpRequest& r, const QStringList&) {
    const QString parent = r.query().queryItemValue(QStringLiteral("parent"));
    nlohmann::json entries;
    if (parent.isEmpty()) {
      entries = {{{"key", "/library/sections/3/folder?parent=10"}, {"title", "Staffel Eins"}},
                 {{"key", "/library/sections/3/folder?parent=11"}, {"title", "Staffel Zwei"}},
                 FakePlexServer::movie(QStringLiteral("77"), QStringLiteral("Einzelfilm"))};
    } else if (parent == QLatin1String("10")) {
      entries = {{{"key", "/library/sections/3/folder?parent=12"}, {"title", "Extras"}},
                 FakePlexServer::episode(QStringLiteral("78"), QStringLiteral("70"), QStringLiteral("69"), 1)};
    } else {
      // A default-constructed JSON value would go out as null; the explicit array makes an unknown
      // or childless folder an empty list.
      entries = nlohmann::json::array();
    }
    return FakePlexServer::json(FakePlexServer::container({{"Metadata", entries}}));
  }));
  second_.route("GET", QStringLiteral("/library/onDeck"), guarded(token, [](const HttpRequest&, const QStringList&) {
    nlohmann::json m = FakePlexServer::movie(QStringLiteral("500"), QStringLiteral("Halb gesehen"));
    // The on-deck path names no section, so the film itself carries the movie library's id.
    m["librarySectionID"] = 2;
    return FakePlexServer::json(FakePlexServer::container({{"Metadata", {m}}}));
  }));
  second_.route("GET", QStringLiteral("/hubs/sections/{id}"), guarded(token, [](const HttpRequest&, const QStringList&) {
    nlohmann::json one = {FakePlexServer::movie(QStringLiteral("501"), QStringLiteral("Neu 1"))};
    // Four hubs go out, yet the Recommended test expects three rows, led by a single "Continue
    // Watching". The first hub has the on-deck identifier under another title, the third has that
    // title under another identifier.
    nlohmann::json hubs = {FakePlexServer::hub("movie.ondeck", "Weiterschauen", "movie", one),
                           FakePlexServer::hub("movie.recentlyadded", "Recently Added Movies", "movie", one),
                           FakePlexServer::hub("movie.x", "Continue Watching", "movie", one),
                           FakePlexServer::hub("movie.toprated", "Top Rated", "movie", one)};
    return FakePlexServer::json(FakePlexServer::container({{"Hub", hubs}}));
  }));
  second_.route("GET", QStringLiteral("/library/sections/{id}/collections"), guarded(token, [](const HttpRequest&, const QStringList&) {
    return FakePlexServer::json(FakePlexServer::container(
        {{"Metadata", {FakePlexServer::collection(QStringLiteral("c1"), QStringLiteral("Die lange Sammlung"))}}}));
  }));
  second_.route("GET", QStringLiteral("/playlists"), guarded(token, [](const HttpRequest&, const QStringList&) {
    return FakePlexServer::json(FakePlexServer::container(
        {{"Metadata", {FakePlexServer::playlist(QStringLiteral("p1"), QStringLiteral("Wochenende"), 3)}}}));
  }));
  second_.route("GET", QStringLiteral("/library/sections/{id}/refresh"), guarded(token, [](const HttpRequest&, const QStringList&) {
    return HttpResponse::text("", 200);
  }));
  second_.route("PUT", QStringLiteral("/library/sections/{id}/analyze"), guarded(token, [](const HttpRequest&, const QStringList&) {
    return HttpResponse::text("", 200);
  }));
  second_.route("PUT", QStringLiteral("/library/sections/{id}/emptyTrash"), guarded(token, [](const HttpRequest&, const QStringList&) {
    return HttpResponse::text("", 200);
  }));
}

// Stored preferences are cleared before the hidden libraries are reloaded, so nothing from an
// earlier test stays in memory. False means that both servers did not connect or that the list did
// not hold exactly three libraries.
bool LibraryServers::connect() {
  MainAppState& root = MainAppState::instance();
  StorageService* storage = wait(StorageService::getInstance());
  wait(storage->clearLibraryPreferences());
  wait(root.hiddenLibrariesProvider()->refresh());
  MultiServerProvider* provider = root.multiServerProvider();
  const QList<PlexServer> servers{serverFor(first_, kFirstId, QStringLiteral("Erster"), QStringLiteral("token-one")),
                                  serverFor(second_, kSecondId, QStringLiteral("Zweiter"), kSecondToken)};
  // The connection probe has a bound of its own, which two starved cores can outlast: a second
  // attempt before the set-up gives up.
  int connected = wait(provider->reconnectWithServers(servers, QStringLiteral("library-tests")));
  if (connected != 2) connected = wait(provider->reconnectWithServers(servers, QStringLiteral("library-tests")));
  if (connected != 2) return false;
  // The holder needs the connected servers' aggregation service before its refresh, which loads
  // the list counted below.
  root.librariesProvider()->setAggregationService(provider->aggregationService());
  wait(root.librariesProvider()->refresh());
  return root.librariesProvider()->libraries().size() == 3;
}

bool LibraryServers::flush() {
  for (const QString& id : {kFirstId, kSecondId}) {
    const std::shared_ptr<PlexClient> client = MainAppState::instance().serverManager().getClient(id);
    // Stops at the first server without a client or a healthy answer, so flush() is only useful
    // between connect() and disconnect().
    if (!client || !wait(client->isHealthy())) return false;
  }
  return true;
}

void LibraryServers::disconnect() { MainAppState::instance().multiServerProvider()->clearAllConnections(); }

// Key, title and server name repeat what the constructor and connect() set up; change them
// together.
PlexLibrary LibraryServers::movieLibrary() const {
  PlexLibrary library;
  library.key = QStringLiteral("2");
  library.title = QStringLiteral("Spielfilme");
  library.type = QStringLiteral("movie");
  library.serverId = kSecondId;
  library.serverName = QStringLiteral("Zweiter");
  return library;
}

PlexLibrary LibraryServers::showLibrary() const {
  // Starts from the movie library to keep the server fields and replaces only what differs.
  PlexLibrary library = movieLibrary();
  library.key = QStringLiteral("3");
  library.title = QStringLiteral("Serien");
  library.type = QStringLiteral("show");
  return library;
}
