/*
 * Imitates a Plex media server on top of FakeHttpServer, which does the socket work, the token
 * check and the request log. Requests that pass that check reach answer() as the HTTP fallback,
 * and it tries the pattern routes from newest to oldest. The built-in routes read the stored
 * items, children and libraries at request time, so a test can fill or change them while the
 * server runs. The builder methods only return JSON; nothing is served until it is passed to
 * addItem, setChildren, addLibrary or a route.
 */
#include "fake_plex_server.h"

namespace testing_support {

namespace {
std::string text(const QString& value) { return value.toStdString(); }
}  // namespace

// Delegating runs the whole setup first, including its requireToken call, so the given token has
// to be set afterwards.
FakePlexServer::FakePlexServer(const QString& token, QObject* parent) : FakePlexServer(parent) { setToken(token); }

FakePlexServer::FakePlexServer(QObject* parent) : QObject(parent) {
  http_.requireToken(QString());
  http_.openPath(QStringLiteral("/identity"));
  // The HTTP server matches whole paths only, so patterns such as {key} are resolved in answer().
  // It is reached in Serve mode alone.
  http_.setFallback([this](const HttpRequest& request) { return answer(request); });

  route("GET", QStringLiteral("/"), [this](const HttpRequest&, const QStringList&) {
    return json(container({{"machineIdentifier", text(machineIdentifier_)},
                           {"friendlyName", "Fake Plex"},
                           {"version", "1.40.0.0000"},
                           {"myPlex", true}}));
  });
  route("GET", QStringLiteral("/identity"), [this](const HttpRequest&, const QStringList&) {
    return json(container({{"size", 0}, {"claimed", true}, {"machineIdentifier", text(machineIdentifier_)},
                           {"version", "1.40.0.0000"}}));
  });
  // For /library/metadata/42 the first capture is "42", the ratingKey the item was stored under.
  route("GET", QStringLiteral("/library/metadata/{key}"), [this](const HttpRequest&, const QStringList& captures) {
    const auto it = items_.constFind(captures.value(0));
    if (it == items_.cend()) return HttpResponse::text("not found", 404);
    return json(container({{"Metadata", nlohmann::json::array({it.value()})}}));
  });
  // Children are stored apart from items: adding a show with addItem() does not make this path
  // answer, and without setChildren() for its key it gives 404.
  route("GET", QStringLiteral("/library/metadata/{key}/children"),
        [this](const HttpRequest&, const QStringList& captures) {
          const auto it = children_.constFind(captures.value(0));
          if (it == children_.cend()) return HttpResponse::text("not found", 404);
          return json(container({{"Metadata", it.value()}}));
        });
  route("GET", QStringLiteral("/library/sections"), [this](const HttpRequest&, const QStringList&) {
    return json(container({{"allowSync", true}, {"title1", "Plex Library"}, {"Directory", libraries_}}));
  });
  // These calls are accepted but change no stored item. A test can only see them in the request
  // log.
  const HttpResponse accepted = HttpResponse::text("", 200);
  route("POST", QStringLiteral("/:/timeline"), accepted);
  route("GET", QStringLiteral("/:/scrobble"), accepted);
  route("GET", QStringLiteral("/:/unscrobble"), accepted);
  route("PUT", QStringLiteral("/actions/removeFromContinueWatching"), accepted);
}

// After refuse() this listens on the earlier port again if it is still free, so clients can
// reconnect to the same address.
bool FakePlexServer::start() { return http_.start(); }

void FakePlexServer::refuse() { http_.refuse(); }

// Requests are still logged while stalled, so a test can see that one arrived although no answer
// goes out.
void FakePlexServer::stall() { http_.setMode(FakeHttpServer::Mode::Stall); }

// Undoes stall() and answerAll(). After refuse() it is not enough, as the server must also be
// started again.
void FakePlexServer::serve() {
  http_.setMode(FakeHttpServer::Mode::Serve);
  forcedStatus_ = 0;
}

// Serve mode is needed because answer(), which applies the forced status, does not run while
// stalled. The token check comes earlier, so a request with a wrong token gets 401 and not this
// status. A status of 0 means no forcing.
void FakePlexServer::answerAll(int status) {
  http_.setMode(FakeHttpServer::Mode::Serve);
  forcedStatus_ = status;
}

QString FakePlexServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(http_.port()); }

// Routes are appended, not replaced; a later one for the same pattern wins because answer()
// searches backwards. The leading slash makes the first segment empty, both here and in the
// request path, so the two line up.
void FakePlexServer::route(const QByteArray& method, const QString& pattern, Handler handler) {
  routes_.append(Route{method, pattern.split(QLatin1Char('/')), std::move(handler)});
}

void FakePlexServer::route(const QByteArray& method, const QString& pattern, const nlohmann::json& body, int status) {
  route(method, pattern, [body, status](const HttpRequest&, const QStringList&) { return json(body, status); });
}

void FakePlexServer::route(const QByteArray& method, const QString& pattern, const HttpResponse& response) {
  route(method, pattern, [response](const HttpRequest&, const QStringList&) { return response; });
}

// Throws when ratingKey is missing or is not text, so a malformed item fails while the test is set
// up. An item with the same key is replaced.
void FakePlexServer::addItem(const nlohmann::json& metadata) {
  items_.insert(QString::fromStdString(metadata.at("ratingKey").get<std::string>()), metadata);
}

void FakePlexServer::setChildren(const QString& ratingKey, const nlohmann::json& children) {
  children_.insert(ratingKey, children);
}

void FakePlexServer::addLibrary(const nlohmann::json& directory) { libraries_.push_back(directory); }

// Fills in size when the caller gave none: two Metadata entries and one Directory entry make 3,
// and neither makes 0. A size already given is kept.
nlohmann::json FakePlexServer::container(nlohmann::json fields) {
  if (!fields.contains("size")) {
    std::size_t size = 0;
    if (fields.contains("Metadata")) size += fields["Metadata"].size();
    if (fields.contains("Directory")) size += fields["Directory"].size();
    fields["size"] = size;
  }
  return {{"MediaContainer", std::move(fields)}};
}

HttpResponse FakePlexServer::json(const nlohmann::json& body, int status) { return HttpResponse::json(body, status); }

HttpResponse FakePlexServer::redirect(const QString& location, int status) {
  HttpResponse response = HttpResponse::text("moved", status);
  response.headers.append({"Location", location.toUtf8()});
  return response;
}

// The media and part ids come from the key: "42" gives media 1042 and part 2042. A key that is not
// a number converts to 0, so all such movies share the ids 1000 and 2000.
nlohmann::json FakePlexServer::movie(const QString& ratingKey, const QString& title) {
  return {{"ratingKey", text(ratingKey)},
          {"key", "/library/metadata/" + text(ratingKey)},
          {"guid", "plex://movie/" + text(ratingKey)},
          {"type", "movie"},
          {"title", text(title)},
          {"year", 2020},
          {"duration", 5400000},
          {"librarySectionID", 1},
          {"thumb", "/library/metadata/" + text(ratingKey) + "/thumb/1700000000"},
          {"art", "/library/metadata/" + text(ratingKey) + "/art/1700000000"},
          {"Media", nlohmann::json::array({media(1000 + ratingKey.toInt(), 2000 + ratingKey.toInt())})}};
}

// Unlike a movie's, the key field leads to the children path. The counts are fixed at 1 and do not
// follow what setChildren() stores.
nlohmann::json FakePlexServer::show(const QString& ratingKey, const QString& title) {
  return {{"ratingKey", text(ratingKey)},
          {"key", "/library/metadata/" + text(ratingKey) + "/children"},
          {"type", "show"},
          {"title", text(title)},
          {"childCount", 1},
          {"leafCount", 1},
          {"librarySectionID", 2},
          {"thumb", "/library/metadata/" + text(ratingKey) + "/thumb/1700000000"}};
}

// The link to the show is only a key in the JSON. The season is listed under its show once a test
// passes it to setChildren() for showKey.
nlohmann::json FakePlexServer::season(const QString& ratingKey, const QString& showKey, int index) {
  return {{"ratingKey", text(ratingKey)},
          {"key", "/library/metadata/" + text(ratingKey) + "/children"},
          {"parentRatingKey", text(showKey)},
          {"type", "season"},
          {"title", "Season " + std::to_string(index)},
          {"index", index},
          {"leafCount", 1}};
}

// parentIndex is 1 whatever season is named, so a test with several seasons has to overwrite it.
// Media and part ids follow the key as in movie(): an episode and a movie with equal keys share
// them.
nlohmann::json FakePlexServer::episode(const QString& ratingKey, const QString& seasonKey, const QString& showKey,
                                       int index) {
  return {{"ratingKey", text(ratingKey)},
          {"key", "/library/metadata/" + text(ratingKey)},
          {"parentRatingKey", text(seasonKey)},
          {"grandparentRatingKey", text(showKey)},
          {"type", "episode"},
          {"title", "Episode " + std::to_string(index)},
          {"index", index},
          {"parentIndex", 1},
          {"duration", 1800000},
          {"Media", nlohmann::json::array({media(1000 + ratingKey.toInt(), 2000 + ratingKey.toInt())})}};
}

// Builds one version with a single part, and the streams go into that part unchanged. The explicit
// array call keeps Part a list of one, where bare braces would leave nlohmann to choose between
// array and object.
nlohmann::json FakePlexServer::media(int mediaId, int partId, const nlohmann::json& streams) {
  return {{"id", mediaId},
          {"duration", 5400000},
          {"bitrate", 8000},
          {"width", 1920},
          {"height", 1080},
          {"videoCodec", "h264"},
          {"audioCodec", "aac"},
          {"container", "mkv"},
          {"videoResolution", "1080"},
          {"Part", nlohmann::json::array({{{"id", partId},
                                           {"key", "/library/parts/" + std::to_string(partId) + "/file.mkv"},
                                           {"file", "/media/file.mkv"},
                                           {"size", 1000000},
                                           {"container", "mkv"},
                                           {"Stream", streams}}})}};
}

// streamType tells the kinds apart: 2 here, 3 in subtitleStream(). Nothing checks that just one
// stream of a kind is selected; that is up to the caller.
nlohmann::json FakePlexServer::audioStream(int id, const QString& language, bool selected) {
  return {{"id", id}, {"streamType", 2}, {"codec", "aac"}, {"languageCode", text(language)},
          {"displayTitle", text(language) + " (AAC Stereo)"}, {"channels", 2}, {"selected", selected}};
}

nlohmann::json FakePlexServer::subtitleStream(int id, const QString& language, bool selected) {
  return {{"id", id}, {"streamType", 3}, {"codec", "srt"}, {"languageCode", text(language)},
          {"displayTitle", text(language) + " (SRT)"}, {"selected", selected}};
}

// The filter text is derived from the id, so id 7 gives "chapter=7". The offsets are taken as
// given, without a check that start lies before end.
nlohmann::json FakePlexServer::chapter(int id, int index, qint64 start, qint64 end, const QString& tag) {
  return {{"id", id}, {"filter", "chapter=" + std::to_string(id)}, {"index", index},
          {"startTimeOffset", start}, {"endTimeOffset", end}, {"tag", text(tag)}};
}

// final is true on each marker made here; a test for one that is not final must change the field
// in the result.
nlohmann::json FakePlexServer::marker(int id, const QString& type, qint64 start, qint64 end) {
  return {{"id", id}, {"type", text(type)}, {"startTimeOffset", start}, {"endTimeOffset", end}, {"final", true}};
}

// The type is worked into several fields: "movie" gives the agent "tv.plex.agents.movie" and the
// scanner "Plex movie Scanner". The uuid follows the key, so libraries with different keys stay
// distinct.
nlohmann::json FakePlexServer::library(const QString& key, const QString& title, const QString& type) {
  return {{"allowSync", true},
          {"art", "/:/resources/" + text(type) + "-fanart.jpg"},
          {"key", text(key)},
          {"type", text(type)},
          {"title", text(title)},
          {"agent", "tv.plex.agents." + text(type)},
          {"scanner", "Plex " + text(type) + " Scanner"},
          {"language", "en-US"},
          {"uuid", "uuid-" + text(key)},
          {"updatedAt", 1700000000},
          {"createdAt", 1600000000},
          {"hidden", 0}};
}

// size is counted from the items, while more is the caller's word and is not checked against them.
// hubKey is fixed and does not list the keys of the items passed in.
nlohmann::json FakePlexServer::hub(const QString& hubIdentifier, const QString& title, const QString& type,
                                   const nlohmann::json& items, bool more) {
  return {{"hubKey", "/library/metadata/1,2"},
          {"key", "/hubs/sections/1/" + text(hubIdentifier)},
          {"title", text(title)},
          {"type", text(type)},
          {"hubIdentifier", text(hubIdentifier)},
          {"context", "hub." + text(hubIdentifier)},
          {"size", items.size()},
          {"more", more},
          {"style", "shelf"},
          {"Metadata", items}};
}

nlohmann::json FakePlexServer::collection(const QString& ratingKey, const QString& title) {
  return {{"ratingKey", text(ratingKey)},
          {"key", "/library/collections/" + text(ratingKey) + "/children"},
          {"guid", "collection://" + text(ratingKey)},
          {"type", "collection"},
          {"title", text(title)},
          {"subtype", "movie"},
          {"childCount", "2"},  // real servers send this count as text
          {"thumb", "/library/collections/" + text(ratingKey) + "/composite/1700000000"}};
}

// leafCount is taken from the caller, as the playlist carries no items itself. The constructor has
// no route for its /items path, so a test that opens the playlist must add one.
nlohmann::json FakePlexServer::playlist(const QString& ratingKey, const QString& title, int leafCount) {
  return {{"ratingKey", text(ratingKey)},
          {"key", "/playlists/" + text(ratingKey) + "/items"},
          {"guid", "com.plexapp.agents.none://" + text(ratingKey)},
          {"type", "playlist"},
          {"title", text(title)},
          {"smart", false},
          {"playlistType", "video"},
          {"composite", "/playlists/" + text(ratingKey) + "/composite/1700000000"},
          {"duration", 5400000},
          {"leafCount", leafCount},
          {"addedAt", 1600000000},
          {"updatedAt", 1700000000}};
}

// Item ids are 100 plus the position, so selectedIndex 1 selects id 101, the second item. items is
// a copy, so the caller's JSON does not get these ids. selectedIndex must lie within the list
// unless it is empty, in which case the selected metadata id is null.
nlohmann::json FakePlexServer::playQueue(int playQueueId, nlohmann::json items, int selectedIndex) {
  for (std::size_t i = 0; i < items.size(); ++i) items[i]["playQueueItemID"] = 100 + int(i);
  return container({{"playQueueID", playQueueId},
                    {"playQueueSelectedItemID", 100 + selectedIndex},
                    {"playQueueSelectedItemOffset", selectedIndex},
                    {"playQueueSelectedMetadataItemID", items.empty() ? nlohmann::json() : items[selectedIndex]["ratingKey"]},
                    {"playQueueShuffled", false},
                    {"playQueueSourceURI", "library://x/item/%2Flibrary%2Fmetadata%2F1"},
                    {"playQueueTotalCount", items.size()},
                    {"playQueueVersion", 1},
                    {"Metadata", items}});
}

// The path and the pattern need equally many segments: /library/metadata/{key} matches
// /library/metadata/42 and captures "42", but not /library/metadata/42/children. Literal segments
// are compared with case.
bool FakePlexServer::match(const Route& route, const QString& path, QStringList* captures) {
  const QStringList segments = path.split(QLatin1Char('/'));
  if (segments.size() != route.segments.size()) return false;
  // Gathered apart from captures, so the caller's list stays untouched when a later segment does
  // not fit.
  QStringList found;
  for (int i = 0; i < segments.size(); ++i) {
    const QString& expected = route.segments.at(i);
    if (expected.startsWith(QLatin1Char('{')) && expected.endsWith(QLatin1Char('}'))) {
      // A path ending in a slash has an empty last segment, which must not count as a key.
      if (segments.at(i).isEmpty()) return false;
      found.append(segments.at(i));
    } else if (expected != segments.at(i)) {
      return false;
    }
  }
  *captures = found;
  return true;
}

HttpResponse FakePlexServer::answer(const HttpRequest& request) {
  if (forcedStatus_) return HttpResponse::text("forced status", forcedStatus_);
  const QString path = request.path();
  // Newest first, so a test overrides a built-in route by adding its own. Only age counts: a newer
  // {key} pattern also beats an older literal one of the same length.
  for (auto it = routes_.crbegin(); it != routes_.crend(); ++it) {
    QStringList captures;
    if (it->method == request.method && match(*it, path, &captures)) return it->handler(request, captures);
  }
  return HttpResponse::text("not found", 404);
}

}  // namespace testing_support
