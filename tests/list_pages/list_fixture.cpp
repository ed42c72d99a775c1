/*
 * Plays a media server over HTTP whose playlist routes read and change the same list the test
 * inspects, so the order shown by a page can be compared with the order held here. The constructor
 * starts the fake and registers the routes; connect() then points the root's provider at its port,
 * so it comes after construction. Setters may be called later, since handlers read the members at
 * each request, while the collection's route is registered again with a new body.
 */
#include "list_fixture.h"

#include <QUrlQuery>

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

// The year follows from the key, so items differ when sorted: key 11 gives 2011, and key 501 gives
// 2001. Without a playlistItemId the field is left out altogether, not sent as null.
nlohmann::json ListServer::movie(int key, const QString& title, std::optional<qint64> playlistItemId) {
  nlohmann::json m = FakePlexServer::movie(QString::number(key), title);
  m["year"] = 2000 + key % 50;
  if (playlistItemId) m["playlistItemID"] = *playlistItemId;
  return m;
}

ListServer::ListServer() {
  fake_.setMachineIdentifier(kServerId);
  fake_.setToken(QStringLiteral("list-token"));
  fake_.start();
  // The playlist as the server holds it.
  fake_.route("GET", QStringLiteral("/playlists/pl1/items"), [this](const HttpRequest&, const QStringList&) {
    // Title and key come from the id, not the present position: 103 stays "Entry 3" with key 3
    // wherever it is moved. withoutId_ is matched against that same original index.
    nlohmann::json items = nlohmann::json::array();
    for (qint64 id : order_) {
      const int index = int(id - 101);
      items.push_back(movie(index + 1, QStringLiteral("Entry %1").arg(index + 1),
                            withoutId_.contains(index) ? std::nullopt : std::optional<qint64>(id)));
    }
    return FakePlexServer::json(FakePlexServer::container({{"Metadata", items}}));
  });
  // A move takes the entry out before looking up its new predecessor, so the index is already
  // right for the shortened list. Moving 101 after 103 in 101, 102, 103, 104 leaves 102, 103, 104;
  // 103 is at 1, so 101 goes in at 2. An after of 0 means the top.
  fake_.route("PUT", QStringLiteral("/playlists/pl1/items/{id}/move"), [this](const HttpRequest& r, const QStringList& c) {
    const qint64 id = c.value(0).toLongLong();
    const qint64 after = r.query().queryItemValue(QStringLiteral("after")).toLongLong();
    // Refusal comes before any change, so a failed move leaves order_ as it was.
    if (refusedMoves_.contains(id) || !order_.contains(id)) return HttpResponse::text("no", 500);
    order_.removeAll(id);
    order_.insert(after == 0 ? 0 : order_.indexOf(after) + 1, id);
    return FakePlexServer::json(FakePlexServer::container());
  });
  // Unlike a move, removing an id that is not in the list succeeds and changes nothing.
  fake_.route("DELETE", QStringLiteral("/playlists/pl1/items/{id}"), [this](const HttpRequest&, const QStringList& c) {
    const qint64 id = c.value(0).toLongLong();
    if (refusedRemovals_.contains(id)) return HttpResponse::text("no", 500);
    order_.removeAll(id);
    return FakePlexServer::json(FakePlexServer::container());
  });
  fake_.route("DELETE", QStringLiteral("/playlists/pl1"), HttpResponse::text("", 200));
  fake_.route("GET", QStringLiteral("/library/sections/7/sorts"),
              FakePlexServer::container({{"Directory",
                                          {{{"key", "titleSort"}, {"title", "Title"}, {"defaultDirection", "asc"}},
                                           {{"key", "year"}, {"descKey", "year:desc"}, {"title", "Year"}, {"defaultDirection", "desc"}},
                                           {{"key", "viewCount"}, {"title", "Plays"}, {"defaultDirection", "desc"}}}}}));
  fake_.route("GET", QStringLiteral("/hubs/search"), [this](const HttpRequest& r, const QStringList&) {
    // Decoded fully so that a query with spaces or escapes matches the plain text given to
    // setSearchResults.
    const QString query = r.query().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
    nlohmann::json items = nlohmann::json::array();
    int key = 500;
    // An unknown query yields an empty list here, so the answer still has its hub, with no items.
    // Keys start at 501.
    for (const QString& title : search_.value(query)) items.push_back(movie(++key, title));
    return FakePlexServer::json(FakePlexServer::container(
        {{"Hub", nlohmann::json::array({FakePlexServer::hub("movie", "Movies", "movie", items)})}}));
  });
  fake_.route("POST", QStringLiteral("/playQueues"), [](const HttpRequest&, const QStringList&) {
    return FakePlexServer::json(FakePlexServer::playQueue(77, nlohmann::json::array({movie(1, "Entry 1"), movie(2, "Entry 2")})));
  });
  setPlaylistEntries(4);
  setCollectionItems(3);
}

// True only if this server alone is online afterwards. The token must equal the one the
// constructor gave the fake.
bool ListServer::connect() {
  PlexServer server;
  server.name = QStringLiteral("Lists");
  server.clientIdentifier = kServerId;
  server.accessToken = QStringLiteral("list-token");
  PlexConnection c;
  c.protocol = QStringLiteral("http");
  c.address = QStringLiteral("127.0.0.1");
  c.port = fake_.port();
  c.uri = fake_.baseUrl();
  c.local = true;
  server.connections = {c};
  MultiServerProvider* provider = MainAppState::instance().multiServerProvider();
  const int connected = wait(provider->reconnectWithServers({server}, QStringLiteral("list-tests")));
  return connected == 1 && provider->onlineServerIds() == QStringList{kServerId};
}

void ListServer::disconnect() { MainAppState::instance().multiServerProvider()->clearAllConnections(); }

// Ids restart at 101 and withoutId holds zero-based indexes: 3 with {1} still stores 102, but
// serves that entry without its id. Refusals set earlier stay in force.
void ListServer::setPlaylistEntries(int count, QSet<int> withoutId) {
  order_.clear();
  for (int i = 0; i < count; ++i) order_.append(idOfEntry(i));
  withoutId_ = std::move(withoutId);
}

PlexPlaylist ListServer::playlist(bool smart) const {
  PlexPlaylist p;
  p.ratingKey = QStringLiteral("pl1");
  p.key = QStringLiteral("/playlists/pl1/items");
  p.type = QStringLiteral("playlist");
  p.title = smart ? QStringLiteral("Smart Mix") : QStringLiteral("Weekend");
  p.smart = smart;
  p.playlistType = QStringLiteral("video");
  p.serverId = kServerId;
  p.serverName = QStringLiteral("Lists");
  return p;
}

// Keys start at 10, so "Film 2" has key 11. The body is fixed at this call; a page sees a new
// count at its next load.
void ListServer::setCollectionItems(int count) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < count; ++i) items.push_back(movie(10 + i, QStringLiteral("Film %1").arg(i + 1)));
  fake_.route("GET", QStringLiteral("/library/collections/c1/children"), FakePlexServer::container({{"Metadata", items}}));
}

PlexMetadata ListServer::collection(std::optional<qint64> section) const {
  PlexMetadata c;
  c.ratingKey = QStringLiteral("c1");
  c.key = QStringLiteral("/library/collections/c1/children");
  c.type = QStringLiteral("collection");
  c.title = QStringLiteral("Heist Films");
  c.librarySectionID = section;
  c.serverId = kServerId;
  c.serverName = QStringLiteral("Lists");
  return c;
}

// The size counts only the items passed in, even when more says the server has others.
PlexHub ListServer::hub(const nlohmann::json& items, bool more, const QString& key) const {
  PlexHub h;
  h.key = key;
  h.title = QStringLiteral("Recently Added");
  h.more = more;
  for (const nlohmann::json& item : items) h.items.append(PlexMetadata::fromJson(item).withServer(kServerId, QStringLiteral("Lists")));
  h.size = h.items.size();
  h.serverId = kServerId;
  h.serverName = QStringLiteral("Lists");
  return h;
}

void ListServer::setSearchResults(const QString& query, const QStringList& titles) { search_.insert(query, titles); }
