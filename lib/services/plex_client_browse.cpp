// Server operations that list and manage what a server holds: libraries and their content,
// sorts and filters, folders, hubs, continue watching, search, extras, collections,
// playlists, library maintenance, item deletion and the server's identity.
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "services/plex_client.h"
#include "utils/failure_text.h"
#include "utils/json_text.h"
#include "utils/plex_url_extension.h"

namespace {

// Builds the common prefix of the per-library endpoints, so id 3 gives /library/sections/3. The id
// is encoded as a single path segment, which keeps a character such as a slash in it from changing
// which endpoint is called. Callers append their own suffix afterwards.
QString sectionPath(const QString& sectionId) {
  return QStringLiteral("/library/sections/") + encodePathSegment(sectionId);
}

// Keys taken from server data are followed only on this server.
void requireServerPath(const QString& path) {
  // Throws before any request is built. Inside a coroutine the exception reaches whoever awaits
  // it: getFilterValues and fetchHubContent let it out, while getFolderChildren catches it, logs
  // it and returns an empty list.
  if (!isServerPath(path)) throw std::invalid_argument("The key is not a path on this server");
}

// Pairs are appended in the iteration order of the map, and nothing is encoded here.
PlexQueryList toQuery(const PlexFilterMap& map) {
  PlexQueryList query;
  for (const auto& [name, value] : map) query.append({name, value});
  return query;
}

// For log lines only; requests must carry the full text. A uri of exactly 100 characters stays
// whole, while one of 250 becomes its first 100 characters plus three dots, 103 in all.
QString shortened(const QString& uri) {
  return uri.size() > 100 ? uri.left(100) + QStringLiteral("...") : uri;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Libraries and library content

QCoro::Task<QList<PlexLibrary>> PlexClient::getLibraries() {
  // The coroutine suspends while the request runs and reads members of this client afterwards, so
  // the client has to outlive the pending task. The same holds for the other member coroutines
  // here that touch members after a co_await.
  auto sending = send_(request_("GET", QStringLiteral("/library/sections")));
  const PlexHttpResponse response = co_await sending;
  // Every library is stamped with this server's id and name, so that entries from several servers
  // can be told apart once their lists are merged.
  co_return extractDirectoryList_<PlexLibrary>(response, [this](const nlohmann::json& entry) {
    return PlexLibrary::fromJson(entry).copyWith(serverId_, serverName_);
  });
}

// Fetches one page through sendLibraryContent and parses it through readLibraryContent on a pool
// thread. Failures of either half reach the caller as exceptions; no empty list stands in for
// them. Parameters are taken by value because the coroutine frame must own them across its
// suspensions.
QCoro::Task<QList<PlexMetadata>> PlexClient::getLibraryContent(QString sectionId, PlexFilterMap filters,
                                                               std::optional<int> start, std::optional<int> size,
                                                               PlexCancelToken* cancelToken, bool extractGuids) {
  auto sending = sendLibraryContent(std::move(sectionId), std::move(filters), start, size, cancelToken);
  PlexHttpResponse response = co_await sending;
  // A page of a library is hundreds of records: the answer is read on a worker, so the GUI
  // thread goes on drawing meanwhile and only takes the records.
  struct Read {
    // Holds the records when parsing succeeded. It stays empty when failure is set.
    QList<PlexMetadata> items;
    // Null on success, so it doubles as the test for whether items can be used.
    std::exception_ptr failure;
  };
  // The worker gets its own copies of the server id and name and the moved response, and does not
  // capture this. It therefore never touches the client from another thread, and
  // readLibraryContent has to stay static for this to compile. The lambda is mutable because the
  // captured response is moved out of it.
  QFuture<Read> reading =
      QtConcurrent::run([response = std::move(response), extractGuids, serverId = serverId_, serverName = serverName_]() mutable {
        Read read;
        try {
          read.items = readLibraryContent(std::move(response), serverId, serverName, extractGuids).items;
        } catch (...) {
          // Carrying the exception as a value lets it be rethrown in the awaiting coroutine with
          // its original type, instead of having to pass through the future.
          read.failure = std::current_exception();
        }
        return read;
      });
  // Awaiting first means the result is ready when takeResult runs; calling takeResult straight
  // away would block the current thread until the worker was done.
  co_await reading;
  // takeResult moves the records out instead of copying them and leaves the future invalid, so it
  // can be called just once.
  Read read = reading.takeResult();
  if (read.failure) std::rethrow_exception(read.failure);
  co_return std::move(read.items);
}

// The network half of getLibraryContent. The response comes back with its JSON not yet decoded, so
// the caller chooses the thread for parsing and must pass it to readLibraryContent, or to
// readLibraryContentHead for an early look at the first entries.
QCoro::Task<PlexHttpResponse> PlexClient::sendLibraryContent(QString sectionId, PlexFilterMap filters,
                                                             std::optional<int> start, std::optional<int> size,
                                                             PlexCancelToken* cancelToken) {
  PlexFilterMap query;
  // Paging travels as query parameters: start 200 with size 100 asks for the records from offset
  // 200 on. An unset value leaves its parameter out, whereas a start of 0 is sent as 0.
  if (start) query.insert(QStringLiteral("X-Plex-Container-Start"), QString::number(*start));
  if (size) query.insert(QStringLiteral("X-Plex-Container-Size"), QString::number(*size));
  for (const auto& [name, value] : filters) query.insert(name, value);
  PlexHttpRequest request = request_("GET", sectionPath(sectionId) + QStringLiteral("/all"), toQuery(query));
  // Only the pointer is stored, so ownership of the token stays with the caller.
  request.cancelToken = cancelToken;
  // Leaves the body as raw bytes. readLibraryContentHead depends on this because it scans
  // response.bytes, and readLibraryContent does the decoding itself.
  request.responseType = PlexHttpRequest::ResponseType::deferredJson;
  auto sending = send_(std::move(request));
  co_return co_await sending;
}

// Uses nothing but its arguments, which is what allows getLibraryContent to run it on a worker.
// The response is taken by value because decoding changes it; callers move theirs in to avoid
// copying a large body.
PlexClient::LibraryPage PlexClient::readLibraryContent(PlexHttpResponse response, const QString& serverId,
                                                       const QString& serverName, bool extractGuids) {
  // Must come first: the list reader and getMediaContainer_ below work on the decoded JSON, and a
  // deferred response has none until this call.
  decodeJsonBody(response);
  LibraryPage page;
  page.items = readContainerList_<PlexMetadata>(response, "Metadata", [&](const nlohmann::json& entry) {
    // extractGuids selects the reader for the whole page, so records of one page are all built the
    // same way.
    PlexMetadata item = extractGuids ? PlexMetadata::readWithImages(entry) : PlexMetadata::fromJson(entry);
    return std::move(item).withServer(serverId, serverName);
  });
  // The total describes the whole library and not this page: a request for 100 records out of 1200
  // gives 100 items and a total of 1200. A total that is missing or sent as text is ignored, and
  // page.totalSize then keeps its initial value.
  if (const nlohmann::json* container = getMediaContainer_(response)) {
    const auto total = container->find("totalSize");
    if (total != container->end() && total->is_number_integer()) page.totalSize = total->get<int>();
  }
  return page;
}

QList<PlexMetadata> PlexClient::readLibraryContentHead(const PlexHttpResponse& response, int count,
                                                      const QString& serverId, const QString& serverName) {
  // A view over the raw bytes, without a copy. The offsets in head count from the start of this
  // text, so response.bytes must stay unchanged until the slice has been copied below.
  const std::string_view text(response.bytes.constData(), std::size_t(response.bytes.size()));
  // Finds where the leading entries of MediaContainer.Metadata begin and end without decoding the
  // full body, which is the point of this method: a few records can be had before the slow full
  // parse.
  const std::optional<JsonListSlice> head = leadingListEntries(text, {"MediaContainer", "Metadata"}, count);
  // An empty result means that there is no separate head to use, either because no slice was found
  // or because its more flag is not set. It does not mean that the library is empty, so the full
  // read is still needed.
  if (!head || !head->more) return {};
  // The first entries as a page of their own, read as every page is.
  PlexHttpResponse part;
  part.statusCode = response.statusCode;
  part.headers = response.headers;
  // Wraps the slice in the envelope that readLibraryContent expects. With count 2 and entries A, B
  // and C, the slice is the text of A,B and the new body is {"MediaContainer":{"Metadata":[A,B]}}.
  // The new envelope carries no totalSize, which is why only the items are returned. The bytes are
  // copied, so part does not refer to response.
  part.bytes = QByteArrayLiteral(R"({"MediaContainer":{"Metadata":[)") +
               QByteArray(text.data() + head->begin, qsizetype(head->end - head->begin)) + QByteArrayLiteral("]}}");
  return readLibraryContent(std::move(part), serverId, serverName).items;
}

QCoro::Task<QList<PlexFirstCharacter>> PlexClient::getFirstCharacters(QString sectionId,
                                                                      std::optional<PlexFilterMap> filters,
                                                                      std::optional<int> type) {
  // The type and the filters share one map and both are optional; with neither, the request covers
  // the section without any narrowing. The filters should match those given to getLibraryContent
  // if the letters are to describe the same list.
  PlexFilterMap query;
  if (type) query.insert(QStringLiteral("type"), QString::number(*type));
  if (filters)
    for (const auto& [name, value] : *filters) query.insert(name, value);
  auto sending = send_(request_("GET", sectionPath(sectionId) + QStringLiteral("/firstCharacter"), toQuery(query)));
  const PlexHttpResponse response = co_await sending;
  co_return extractDirectoryList_<PlexFirstCharacter>(
      response, [](const nlohmann::json& entry) { return PlexFirstCharacter::fromJson(entry); });
}

// The list getLibrarySorts returns when the server gives none. The title entry has no separate
// descending key, while the other three carry theirs with a ":desc" suffix and are marked "desc"
// by default.
QList<PlexSort> PlexClient::fallbackSorts() {
  return {
      {QStringLiteral("titleSort"), std::nullopt, QStringLiteral("Title"), QStringLiteral("asc")},
      {QStringLiteral("addedAt"), QStringLiteral("addedAt:desc"), QStringLiteral("Date Added"), QStringLiteral("desc")},
      {QStringLiteral("originallyAvailableAt"), QStringLiteral("originallyAvailableAt:desc"),
       QStringLiteral("Release Date"), QStringLiteral("desc")},
      {QStringLiteral("rating"), QStringLiteral("rating:desc"), QStringLiteral("Rating"), QStringLiteral("desc")},
  };
}

// The result is never empty: a failed request, an unreadable answer and an empty list all end in
// fallbackSorts, so a sort menu has something to show. Callers cannot tell the fallback from the
// server's own sorts.
QCoro::Task<QList<PlexSort>> PlexClient::getLibrarySorts(QString sectionId) {
  try {
    auto sending = send_(request_("GET", sectionPath(sectionId) + QStringLiteral("/sorts")));
    const PlexHttpResponse response = co_await sending;
    QList<PlexSort> sorts = extractDirectoryList_<PlexSort>(
        response, [](const nlohmann::json& entry) { return PlexSort::fromJson(entry); });
    // An empty list is no error, so it leaves the try block normally and reaches the fallback
    // below without a log entry.
    if (!sorts.isEmpty()) co_return sorts;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get library sorts: ") + failureText(e));
  }
  co_return fallbackSorts();
}

QCoro::Task<QList<PlexFilter>> PlexClient::getLibraryFilters(QString sectionId) {
  auto sending = send_(request_("GET", sectionPath(sectionId) + QStringLiteral("/filters")));
  const PlexHttpResponse response = co_await sending;
  co_return extractDirectoryList_<PlexFilter>(response,
                                              [](const nlohmann::json& entry) { return PlexFilter::fromJson(entry); });
}

QCoro::Task<QList<PlexFilterValue>> PlexClient::getFilterValues(QString filterKey) {
  // Checked outside any try block, so a foreign key is reported to the caller as
  // std::invalid_argument instead of passing for a filter without values.
  requireServerPath(filterKey);
  auto sending = send_(request_("GET", filterKey));
  const PlexHttpResponse response = co_await sending;
  co_return extractDirectoryList_<PlexFilterValue>(
      response, [](const nlohmann::json& entry) { return PlexFilterValue::fromJson(entry); });
}

// Failures are logged and become an empty list, so a caller sees a failed request and a library
// without folders as the same thing. The entries returned can be opened by passing their key to
// getFolderChildren.
QCoro::Task<QList<PlexMetadata>> PlexClient::getLibraryFolders(QString sectionId) {
  try {
    auto sending =
        send_(request_("GET", sectionPath(sectionId) + QStringLiteral("/folder"), {{"includeCollections", "0"}}));
    const PlexHttpResponse response = co_await sending;
    co_return extractMetadataAndDirectories_(response);
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get library folders: ") + failureText(e));
  }
  co_return QList<PlexMetadata>();
}

QCoro::Task<QList<PlexMetadata>> PlexClient::getFolderChildren(QString folderKey) {
  try {
    // Inside the try block on purpose of the result: a rejected key is logged and gives an empty
    // folder, just as a failed request does.
    requireServerPath(folderKey);
    auto sending = send_(request_("GET", folderKey));
    const PlexHttpResponse response = co_await sending;
    co_return extractMetadataAndDirectories_(response);
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get folder children: ") + failureText(e));
  }
  co_return QList<PlexMetadata>();
}

// Reads both lists of a folder answer in two stages. Each entry is first parsed as a full item,
// and if that throws, as a minimal one. An entry that fails both is logged and dropped while the
// rest are kept.
QList<PlexMetadata> PlexClient::extractMetadataAndDirectories_(const PlexHttpResponse& response) const {
  QList<PlexMetadata> items;
  const nlohmann::json* container = getMediaContainer_(response);
  if (!container) return items;
  // An entry that is no full item (folders often lack a rating key or type) still becomes
  // an item with what it has.
  auto minimal = [this](const nlohmann::json& entry, bool withYear) {
    const JsonFields<nlohmann::json> f(entry, "PlexMetadata");
    PlexMetadata item;
    // The key is preferred even for ratingKey, because a folder is identified by its path. An
    // entry with key "/library/sections/1/folder?parent=5" and title "Action" gets that path as
    // both ratingKey and key, and the type "folder". With only a ratingKey, key stays empty and
    // the item cannot be opened as a folder.
    const std::optional<QString> key = f.text("key");
    item.ratingKey = key ? *key : f.text("ratingKey").value_or(QString());
    item.key = key.value_or(QString());
    item.type = f.text("type").value_or(QStringLiteral("folder"));
    item.title = f.text("title").value_or(QStringLiteral("Untitled"));
    item.thumb = f.text("thumb");
    item.art = f.text("art");
    // Set for Metadata entries only; items made from Directory entries keep no year.
    if (withYear) item.year = f.strictInt("year");
    return tagMetadata_(std::move(item));
  };
  // The order decides the order of the result: everything from Metadata comes before anything from
  // Directory.
  for (const char* listKey : {"Metadata", "Directory"}) {
    const bool isMetadata = std::string_view(listKey) == "Metadata";
    const auto list = container->find(listKey);
    if (list == container->end() || list->is_null()) continue;
    // A wrong shape is treated as a broken answer, not as a bad entry. The exception discards
    // items already gathered, and both callers turn it into a logged, empty list.
    if (!list->is_array()) throw PlexResponseError(std::string(listKey) + " is not a list");
    for (const nlohmann::json& entry : *list) {
      try {
        // The continue runs only if parsing and appending succeeded; an exception skips it and
        // control goes on to the minimal attempt below.
        items.append(createTaggedMetadata_(entry));
        continue;
      } catch (const std::exception& e) {
        // Directory entries take the minimal path as a matter of course, so only the Metadata case
        // is worth a debug line.
        if (isMetadata) appLogger().d(QStringLiteral("Using minimal parsing for metadata item: ") + failureText(e));
      }
      try {
        items.append(minimal(entry, isMetadata));
      } catch (const std::exception& e) {
        appLogger().e((isMetadata ? QStringLiteral("Failed to parse metadata item: ")
                                  : QStringLiteral("Failed to parse directory item: ")) +
                      failureText(e));
      }
    }
  }
  return items;
}

// ---------------------------------------------------------------------------------------
// Hubs, continue watching, search and extras

QList<PlexHub> PlexClient::readHubs_(const PlexHttpResponse& response, const QString& entryMessage) const {
  // Tolerance differs by level: no container or no Hub list gives an empty result, a Hub that is
  // not an array throws, and a single unreadable hub is skipped. The caller supplies entryMessage
  // so that the log shows which request the bad hub came from.
  QList<PlexHub> hubs;
  const nlohmann::json* container = getMediaContainer_(response);
  if (!container) return hubs;
  const auto list = container->find("Hub");
  if (list == container->end() || list->is_null()) return hubs;
  if (!list->is_array()) throw PlexResponseError("Hub is not a list");
  for (const nlohmann::json& entry : *list) {
    PlexHub hub;
    try {
      // Parsed on its own so that one malformed hub costs only itself and not the whole page of
      // hubs.
      hub = PlexHub::fromJson(entry);
    } catch (const std::exception& e) {
      appLogger().w(entryMessage, failureText(e));
      continue;
    }
    if (hub.items.isEmpty()) continue;
    QList<PlexMetadata> videos;
    // Items are moved out of the hub, leaving it with emptied entries until its list is replaced
    // below. A hub of 6 videos and 4 tracks keeps 6 items.
    for (PlexMetadata& item : hub.items)
      if (item.isVideoContent()) videos.append(tagMetadata_(std::move(item)));
    // The second emptiness check catches hubs that had items but no video among them; without it
    // they would show up as headings with nothing underneath.
    if (videos.isEmpty()) continue;
    hub.items = std::move(videos);
    hub.serverId = serverId_;
    hub.serverName = serverName_;
    hubs.append(std::move(hub));
  }
  return hubs;
}

// The limit is passed on as the count parameter and is not enforced on the answer. Any
// std::exception is logged and gives an empty list, so this call does not report failure to its
// caller.
QCoro::Task<QList<PlexHub>> PlexClient::getLibraryHubs(QString sectionId, int limit) {
  try {
    auto sending = send_(request_("GET", QStringLiteral("/hubs/sections/") + encodePathSegment(sectionId),
                                  {{"count", QString::number(limit)}, {"includeGuids", "1"}}));
    const PlexHttpResponse response = co_await sending;
    co_return readHubs_(response, QStringLiteral("Failed to parse hub"));
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get library hubs: ") + failureText(e));
  }
  co_return QList<PlexHub>();
}

// Works like getLibraryHubs but across the server, with a fixed count of 10.
QCoro::Task<QList<PlexHub>> PlexClient::getGlobalHubs() {
  try {
    auto sending = send_(request_("GET", QStringLiteral("/hubs"), {{"count", "10"}, {"includeGuids", "1"}}));
    const PlexHttpResponse response = co_await sending;
    co_return readHubs_(response, QStringLiteral("Failed to parse global hub"));
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get global hubs: ") + failureText(e));
  }
  co_return QList<PlexHub>();
}

// The throwing variant: a bad key, a failed request or a broken answer reaches the caller. Use it
// where failure must be told apart from an empty hub, and getHubContent where it need not be.
QCoro::Task<QList<PlexMetadata>> PlexClient::fetchHubContent(QString hubKey) {
  requireServerPath(hubKey);
  auto sending = send_(request_("GET", hubKey));
  const PlexHttpResponse response = co_await sending;
  QList<PlexMetadata> videos;
  for (const PlexMetadata& item : extractMetadataList_(response))
    if (item.isVideoContent()) videos.append(item);
  co_return videos;
}

// The non-throwing wrapper around fetchHubContent. It also catches exceptions not derived from
// std::exception, so a caller gets a list in every case.
QCoro::Task<QList<PlexMetadata>> PlexClient::getHubContent(QString hubKey) {
  try {
    auto fetching = fetchHubContent(hubKey);
    co_return co_await fetching;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get hub content"), QString::fromUtf8(e.what()));
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to get hub content"), QStringLiteral("unknown failure"));
  }
  co_return QList<PlexMetadata>();
}

// Covers all libraries of the server in one request. Failures are passed on to the caller, and
// through getOnDeckForLibrary as well.
QCoro::Task<QList<PlexMetadata>> PlexClient::getOnDeck() {
  auto sending = send_(request_("GET", QStringLiteral("/library/onDeck")));
  const PlexHttpResponse response = co_await sending;
  QList<PlexMetadata> items = readContainerList_<PlexMetadata>(
      response, "Metadata", [this](const nlohmann::json& entry) { return createTaggedMetadataWithImages_(entry); });
  // Removes only what is recognised as music, which is looser than the isVideoContent test used
  // for hubs: an item that is neither stays in the list.
  items.removeIf([](const PlexMetadata& item) { return item.isMusicContent(); });
  co_return items;
}

// Fetches the complete list and filters it locally, so asking for several libraries in turn
// repeats the same request; calling getOnDeck once and splitting the result is cheaper.
QCoro::Task<QList<PlexMetadata>> PlexClient::getOnDeckForLibrary(QString sectionKey) {
  auto fetching = getOnDeck();
  const QList<PlexMetadata> all = co_await fetching;
  bool isNumber = false;
  // A failed conversion yields 0, so the flag is needed to keep a key such as "abc" from being
  // taken for section 0.
  const qint64 section = sectionKey.toLongLong(&isNumber);
  QList<PlexMetadata> items;
  for (const PlexMetadata& item : all) {
    // With key "5" an item matches only if its section id is 5, and an item without an id does not
    // match. With a key that is not a number, the items without a section id are the ones
    // selected.
    const bool matches = isNumber ? item.librarySectionID == section : !item.librarySectionID.has_value();
    if (matches) items.append(item);
  }
  co_return items;
}

// Flattens the grouped search answer into one list, in the order of the server's hubs. Request
// failures and a malformed Hub list are thrown, while a result that cannot be parsed is logged and
// skipped.
QCoro::Task<QList<PlexMetadata>> PlexClient::search(QString query) {
  auto sending = send_(request_("GET", QStringLiteral("/hubs/search"),
                                {{"query", query}, {"limit", "10"}, {"includeCollections", "1"}}));
  const PlexHttpResponse response = co_await sending;
  QList<PlexMetadata> results;
  const nlohmann::json* container = getMediaContainer_(response);
  if (!container) co_return results;
  const auto hubs = container->find("Hub");
  if (hubs == container->end() || hubs->is_null()) co_return results;
  if (!hubs->is_array()) throw PlexResponseError("Hub is not a list");
  for (const nlohmann::json& hub : *hubs) {
    const JsonFields<nlohmann::json> f(hub, "Hub");
    const std::optional<QString> type = f.text("type");
    // A hub without a type is skipped too, since an empty optional differs from both values.
    // Requesting collections above therefore adds no separate collection hub to the results; only
    // movie and show hubs are read.
    if (type != QStringLiteral("movie") && type != QStringLiteral("show")) continue;
    for (const char* listKey : {"Metadata", "Directory"}) {
      const nlohmann::json* list = f.list(listKey);
      if (!list) continue;
      for (const nlohmann::json& entry : *list) {
        try {
          results.append(createTaggedMetadata_(entry));
        } catch (const std::exception& e) {
          appLogger().w(QStringLiteral("Failed to parse search result"), failureText(e));
          appLogger().d(QStringLiteral("Problematic JSON: ") + QString::fromStdString(entry.dump()));
        }
      }
    }
  }
  co_return results;
}

QCoro::Task<QList<PlexMetadata>> PlexClient::getExtras(QString ratingKey) {
  auto sending = send_(
      request_("GET", itemRequestPath_(ratingKey) + QStringLiteral("/extras")));
  // The pending call is handed over together with the function that turns its response into a list
  // and the text for a failure. Parsing thus happens inside the wrapper, under the same handling
  // as the request.
  auto wrapped = wrapListApiCall_<PlexMetadata>(
      std::move(sending), [this](const PlexHttpResponse& response) { return extractMetadataList_(response); },
      QStringLiteral("Failed to get extras"));
  co_return co_await wrapped;
}

// ---------------------------------------------------------------------------------------
// Collections

QCoro::Task<QList<PlexMetadata>> PlexClient::getLibraryCollections(QString sectionId) {
  auto sending = send_(request_("GET", sectionPath(sectionId) + QStringLiteral("/collections"), {{"includeGuids", "1"}}));
  auto wrapped = wrapListApiCall_<PlexMetadata>(
      std::move(sending),
      [this](const PlexHttpResponse& response) {
        QList<PlexMetadata> collections;
        // Filtering is done within the parsing function, so the wrapper receives only the
        // collections.
        for (const PlexMetadata& item : extractMetadataList_(response))
          if (item.isCollection()) collections.append(item);
        return collections;
      },
      QStringLiteral("Failed to get library collections"));
  co_return co_await wrapped;
}

QCoro::Task<QList<PlexMetadata>> PlexClient::getCollectionItems(QString collectionRatingKey) {
  auto sending = send_(request_("GET", QStringLiteral("/library/collections/") + encodePathSegment(collectionRatingKey) +
                                           QStringLiteral("/children")));
  auto wrapped = wrapListApiCall_<PlexMetadata>(
      std::move(sending), [this](const PlexHttpResponse& response) { return extractMetadataList_(response); },
      QStringLiteral("Failed to get collection items"));
  co_return co_await wrapped;
}

// Returns the rating key of the new collection, which addToCollection and deleteCollection take as
// collectionId. No value means that the request failed or that the answer named no key, and the
// reason for an exception is found only in the log.
QCoro::Task<std::optional<QString>> PlexClient::createCollection(QString sectionId, QString title,
                                                                 std::optional<int> type) {
  try {
    appLogger().d(QStringLiteral("Creating collection: sectionId=") + sectionId + QStringLiteral(", title=") + title +
                  QStringLiteral(", type=") + (type ? QString::number(*type) : QStringLiteral("null")));
    PlexQueryList query;
    if (type) query.append({QStringLiteral("type"), QString::number(*type)});
    query.append({QStringLiteral("title"), title});
    query.append({QStringLiteral("smart"), QStringLiteral("0")});
    query.append({QStringLiteral("sectionId"), sectionId});
    query.append({QStringLiteral("uri"), QString()});
    auto sending = send_(request_("POST", QStringLiteral("/library/collections"), query));
    const PlexHttpResponse response = co_await sending;
    appLogger().d(QStringLiteral("Create collection response: ") + QString::number(response.statusCode));
    // The pointer leads into the JSON held by response, so response has to stay alive and
    // unmodified until the key has been copied out.
    const nlohmann::json* first = getFirstMetadataJson_(response);
    if (!first) co_return std::nullopt;
    const auto ratingKey = first->find("ratingKey");
    // Ruling out null as well as a missing field prevents an id from being made out of nothing;
    // any other value is converted to text.
    if (ratingKey == first->end() || ratingKey->is_null()) co_return std::nullopt;
    const QString key = jsonValueText(*ratingKey);
    appLogger().d(QStringLiteral("Created collection with ID: ") + key);
    co_return key;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to create collection"), failureText(e));
  }
  co_return std::nullopt;
}

// The uri names the items to add; buildMetadataUri makes such a string from rating keys. It is
// sent as a query parameter, not in a body.
QCoro::Task<bool> PlexClient::addToCollection(QString collectionId, QString uri) {
  appLogger().d(QStringLiteral("Adding items to collection: collectionId=") + collectionId);
  auto sending = send_(request_("PUT", QStringLiteral("/library/collections/") + encodePathSegment(collectionId) +
                                           QStringLiteral("/items"),
                                {{"uri", uri}}));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to add items to collection"));
  const bool done = co_await wrapped;
  // The wrapper gives back only a bool, so the status in this message is fixed text and not read
  // from the response.
  if (done) appLogger().d(QStringLiteral("Add to collection response: 200"));
  co_return done;
}

QCoro::Task<bool> PlexClient::removeFromCollection(QString collectionId, QString itemRatingKey) {
  appLogger().d(QStringLiteral("Removing item from collection: collectionId=") + collectionId +
                QStringLiteral(", itemId=") + itemRatingKey);
  // The two ids are encoded separately, so neither can spill over into the other's part of the
  // path.
  auto sending = send_(request_("DELETE", QStringLiteral("/library/collections/") + encodePathSegment(collectionId) +
                                              QStringLiteral("/items/") + encodePathSegment(itemRatingKey)));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to remove item from collection"));
  const bool done = co_await wrapped;
  if (done) appLogger().d(QStringLiteral("Remove from collection response: 200"));
  co_return done;
}

QCoro::Task<bool> PlexClient::deleteCollection(QString sectionId, QString collectionId) {
  appLogger().d(QStringLiteral("Deleting collection: sectionId=") + sectionId + QStringLiteral(", collectionId=") +
                collectionId);
  // The collection id alone addresses the target; sectionId appears only in the log line above.
  auto sending =
      send_(request_("DELETE", QStringLiteral("/library/collections/") + encodePathSegment(collectionId)));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to delete collection"));
  const bool done = co_await wrapped;
  if (done) appLogger().d(QStringLiteral("Delete collection response: 200"));
  co_return done;
}

// ---------------------------------------------------------------------------------------
// Playlists

QCoro::Task<QList<PlexPlaylist>> PlexClient::getPlaylists() {
  // Restricts the answer to video playlists, so audio and photo playlists do not appear in the
  // result.
  auto sending = send_(request_("GET", QStringLiteral("/playlists"), {{"playlistType", "video"}}));
  auto wrapped = wrapListApiCall_<PlexPlaylist>(
      std::move(sending),
      [this](const PlexHttpResponse& response) {
        return readContainerList_<PlexPlaylist>(response, "Metadata", [this](const nlohmann::json& entry) {
          return PlexPlaylist::fromJson(entry).copyWith(serverId_, serverName_);
        });
      },
      QStringLiteral("Failed to get playlists"));
  co_return co_await wrapped;
}

// Takes no section and returns exactly what getPlaylists does, so the list covers the whole
// server.
QCoro::Task<QList<PlexPlaylist>> PlexClient::getLibraryPlaylists() {
  auto playlists = getPlaylists();
  co_return co_await playlists;
}

QCoro::Task<QList<PlexMetadata>> PlexClient::getPlaylist(QString playlistId) {
  auto sending =
      send_(request_("GET", QStringLiteral("/playlists/") + encodePathSegment(playlistId) + QStringLiteral("/items")));
  auto wrapped = wrapListApiCall_<PlexMetadata>(
      std::move(sending), [this](const PlexHttpResponse& response) { return extractMetadataList_(response); },
      QStringLiteral("Failed to get playlist"));
  co_return co_await wrapped;
}

// Creates the playlist with its first items in one request, uri naming them. The server's answer
// is parsed into the returned playlist; an answer without a first entry and any std::exception
// both give no value.
QCoro::Task<std::optional<PlexPlaylist>> PlexClient::createPlaylist(QString title, QString uri) {
  try {
    auto sending = send_(request_("POST", QStringLiteral("/playlists"),
                                  {{"type", "video"}, {"title", title}, {"smart", "0"}, {"uri", uri}}));
    const PlexHttpResponse response = co_await sending;
    const nlohmann::json* first = getFirstMetadataJson_(response);
    if (!first) co_return std::nullopt;
    co_return PlexPlaylist::fromJson(*first);
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to create playlist: ") + failureText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> PlexClient::addToPlaylist(QString playlistId, QString uri) {
  // Only the log gets the shortened uri, which can be very long when many items are added; the
  // request below sends it in full.
  appLogger().d(QStringLiteral("Adding to playlist ") + playlistId + QStringLiteral(" with URI: ") + shortened(uri));
  auto sending = send_(request_("PUT", QStringLiteral("/playlists/") + encodePathSegment(playlistId) +
                                           QStringLiteral("/items"),
                                {{"uri", uri}}));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to add to playlist"));
  const bool done = co_await wrapped;
  if (done) appLogger().d(QStringLiteral("Add to playlist response status: 200"));
  co_return done;
}

// Takes the id of the entry within the playlist, not the rating key of the media, because the same
// video may occur in a playlist more than once. removeFromCollection, by contrast, goes by rating
// key.
QCoro::Task<bool> PlexClient::removeFromPlaylist(QString playlistId, QString playlistItemId) {
  auto sending = send_(request_("DELETE", QStringLiteral("/playlists/") + encodePathSegment(playlistId) +
                                              QStringLiteral("/items/") + encodePathSegment(playlistItemId)));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to remove from playlist"));
  co_return co_await wrapped;
}

QCoro::Task<bool> PlexClient::movePlaylistItem(QString playlistId, qint64 playlistItemId, qint64 afterPlaylistItemId) {
  // The playlist id is appended after both arg calls, so a percent sign in it cannot be taken for
  // a placeholder.
  appLogger().d(QStringLiteral("Moving playlist item %1 after %2 in playlist ")
                    .arg(playlistItemId)
                    .arg(afterPlaylistItemId) +
                playlistId);
  // Moving entry 12 behind entry 7 in playlist 40 sends PUT /playlists/40/items/12/move with
  // after=7. Both numbers are playlist entry ids, not positions.
  auto sending = send_(request_("PUT", QStringLiteral("/playlists/") + encodePathSegment(playlistId) +
                                           QStringLiteral("/items/") + QString::number(playlistItemId) +
                                           QStringLiteral("/move"),
                                {{"after", QString::number(afterPlaylistItemId)}}));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to move playlist item"));
  const bool done = co_await wrapped;
  if (done) appLogger().d(QStringLiteral("Successfully moved playlist item"));
  co_return done;
}

QCoro::Task<bool> PlexClient::deletePlaylist(QString playlistId) {
  auto sending = send_(request_("DELETE", QStringLiteral("/playlists/") + encodePathSegment(playlistId)));
  // Servers answer a deleted playlist with 204.
  auto wrapped =
      wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to delete playlist"), SuccessRule::status2xx);
  co_return co_await wrapped;
}

// ---------------------------------------------------------------------------------------
// Library maintenance and item deletion

QCoro::Task<> PlexClient::scanLibrary(QString sectionId) {
  // A GET that starts work on the server, so it goes through sendChange_ like the other
  // maintenance calls. Awaiting it covers the request only; nothing here waits for the scan to
  // finish. With no result to return, failures can show only as exceptions.
  auto sending = sendChange_(request_("GET", sectionPath(sectionId) + QStringLiteral("/refresh")));
  co_await sending;
}

QCoro::Task<> PlexClient::refreshLibraryMetadata(QString sectionId) {
  // Uses the same endpoint as scanLibrary, and force=1 is the sole difference. The parameter is
  // written into the path itself, which works because only the section id has been encoded.
  auto sending = sendChange_(request_("GET", sectionPath(sectionId) + QStringLiteral("/refresh?force=1")));
  co_await sending;
}

QCoro::Task<> PlexClient::analyzeLibrary(QString sectionId) {
  auto sending = sendChange_(request_("PUT", sectionPath(sectionId) + QStringLiteral("/analyze")));
  co_await sending;
}

QCoro::Task<> PlexClient::emptyLibraryTrash(QString sectionId) {
  auto sending = sendChange_(request_("PUT", sectionPath(sectionId) + QStringLiteral("/emptyTrash")));
  co_await sending;
}

// Sends the DELETE at once, without asking for confirmation, so the caller must have obtained it.
// False stands for failure, with the details left to the log.
QCoro::Task<bool> PlexClient::deleteMediaItem(QString ratingKey) {
  auto sending = send_(request_("DELETE", itemRequestPath_(ratingKey)));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to delete media item"));
  co_return co_await wrapped;
}

// ---------------------------------------------------------------------------------------
// Server identity and item URIs

QCoro::Task<std::optional<QString>> PlexClient::fetchMachineIdentifier() {
  // The server's root answer carries the identifier. There are three outcomes to tell apart: an
  // exception for a failed request, no value for an answer without a readable identifier, and
  // otherwise the identifier.
  auto sending = send_(request_("GET", QStringLiteral("/")));
  const PlexHttpResponse response = co_await sending;
  // Placed before the try block so that an error status reaches the caller; inside it, the status
  // would be logged and look like a missing identifier.
  requireSuccess_(response);
  // An answer that cannot be read tells no identifier.
  try {
    const nlohmann::json* container = getMediaContainer_(response);
    if (container) co_return JsonFields<nlohmann::json>(*container, "MediaContainer").text("machineIdentifier");
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get machine identifier"), failureText(e));
  }
  co_return std::nullopt;
}

// For callers that only need to know whether an identifier is available: request failures, which
// fetchMachineIdentifier throws, are logged and also become no value.
QCoro::Task<std::optional<QString>> PlexClient::getMachineIdentifier() {
  try {
    auto fetching = fetchMachineIdentifier();
    co_return co_await fetching;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get machine identifier"), failureText(e));
  }
  co_return std::nullopt;
}

// Uses the throwing fetch so that a caller sees the real reason when the server cannot be reached.
// The identifier is requested anew on each call, so build one uri for many items where possible.
QCoro::Task<QString> PlexClient::buildMetadataUri(QString ratingKeys) {
  auto fetching = fetchMachineIdentifier();
  const std::optional<QString> machineIdentifier = co_await fetching;
  // Reached only when the server did answer but gave no identifier. Going on would produce a uri
  // that names no server.
  if (!machineIdentifier) throw std::runtime_error("Could not get server machine identifier");
  co_return QStringLiteral("server://") + *machineIdentifier +
      QStringLiteral("/com.plexapp.plugins.library/library/metadata/") + ratingKeys;
}
