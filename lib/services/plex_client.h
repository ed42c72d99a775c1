#pragma once
// The client of one Plex Media Server: its configuration and request headers, endpoint
// failover, connection probes, the health check, every server operation (libraries, hubs,
// search, collections, playlists, item details, playback, play queues, watch state), the
// response-cache fallback, and the shared helpers the operations use (answer readers,
// stamping with the server, list and boolean wrappers, in-flight de-duplication).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "models/list_entries.h"
#include "models/play_queue_response.h"
#include "models/plex_file_info.h"
#include "models/plex_filter.h"
#include "models/plex_first_character.h"
#include "models/plex_hub.h"
#include "models/plex_library.h"
#include "models/plex_metadata.h"
#include "models/plex_playback_extras.h"
#include "models/plex_playlist.h"
#include "models/plex_sort.h"
#include "models/plex_video_playback_data.h"
#include "services/plex_http_client.h"
#include "utils/app_logger.h"
#include "utils/ordered_map.h"

class EndpointFailoverManager;

// Connection settings of one client; copied, never changed in place.
struct PlexConfig {
  QString baseUrl;
  QString token;
  QString clientIdentifier;
  QString product = QStringLiteral("Orbel");
  QString version;
  QString platform = QStringLiteral("Qt");

  // The headers of every request, in this order (also handed to the player with the stream).
  PlexHeaderList headers() const;
  PlexConfig copyWith(const QString& baseUrl) const;
  // A configuration with the application's version.
  static QCoro::Task<PlexConfig> create(QString baseUrl, QString clientIdentifier, QString token);
};

// Outcome of probing one server address.
struct ConnectionTestResult {
  bool success = false;
  int latency = 0;  // milliseconds
};

// A server answer whose JSON has a value of the wrong kind.
class PlexResponseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An item with the episode to continue with (for a show), from one detail request.
struct PlexMetadataWithOnDeck {
  std::optional<PlexMetadata> metadata;
  std::optional<PlexMetadata> onDeckEpisode;  // only from a live answer
};

// Query filters of a library listing, in the order they are sent ("type" -> "1",
// "sort" -> "titleSort", ...).
using PlexFilterMap = OrderedMap<QString>;

class PlexClient : public QObject {
  Q_OBJECT
 public:
  using EndpointChangedCallback = std::function<QCoro::Task<>(const QString& newBaseUrl)>;

  static constexpr std::chrono::milliseconds connectTimeout{10000};
  static constexpr std::chrono::milliseconds receiveTimeout{120000};

  // `prioritizedEndpoints` are the server's candidate base URLs for failover, best first;
  // empty means no failover. A non-empty list without usable entries raises
  // std::invalid_argument "At least one endpoint is required".
  PlexClient(PlexConfig config, EndpointChangedCallback onEndpointChanged, QStringList prioritizedEndpoints,
             QString serverId, QString serverName, QObject* parent = nullptr);
  ~PlexClient() override;

  const PlexConfig& config() const { return config_; }
  const QString& serverId() const { return serverId_; }
  const QString& serverName() const { return serverName_; }

  // Probes an address with GET "/": success on 200 or 401. Never raises.
  static QCoro::Task<ConnectionTestResult> testConnectionWithLatency(QString url, QString token,
                                                                     std::optional<QString> clientIdentifier,
                                                                     std::chrono::milliseconds timeout);
  // Two probes of 5 s each; the average latency when both succeed. Never raises.
  static QCoro::Task<ConnectionTestResult> testConnectionWithAverageLatency(
      QString url, QString token, std::optional<QString> clientIdentifier = std::nullopt);

  // True when "/identity" answers with any status below 500. Never raises.
  QCoro::Task<bool> isHealthy();

  // Replaces the failover list and moves to its first URL. Nothing happens without
  // failover or with an empty list.
  QCoro::Task<> updateEndpointPreferences(QStringList endpoints);

  // The absolute URL of a server path with the token; the empty text for an empty path or
  // one that is not a path on this server.
  QString getThumbnailUrl(const QString& path) const;

  // Which answers count as a change done.
  enum class SuccessRule {
    status200,  // exactly 200
    status2xx,  // any 2xx
  };

  // ------------------------------------------------------------------------------------
  // Operations. Ids go into paths percent-encoded as one segment; keys taken from server
  // data (hub, folder and filter keys) are used only when they are a path on this server.
  // "Propagates" means request and reading failures reach the caller; the others log and
  // give their empty value. Changes behind a boolean are true exactly on status 200 (deleting
  // a playlist: any 2xx); the changes without a result (maintenance, progress, watched
  // state, continue watching) fail unless the server answers with a 2xx status.

  // --- Libraries and library content
  // Propagates.
  QCoro::Task<QList<PlexLibrary>> getLibraries();
  // "X-Plex-Container-Start"/"-Size" when given, then every filter (a filter of the same
  // name replaces them). With `extractGuids` the items are read with their artwork extras.
  // Propagates.
  QCoro::Task<QList<PlexMetadata>> getLibraryContent(QString sectionId, PlexFilterMap filters = {},
                                                     std::optional<int> start = std::nullopt,
                                                     std::optional<int> size = std::nullopt,
                                                     PlexCancelToken* cancelToken = nullptr,
                                                     bool extractGuids = false);
  // The same in two steps, so that a pager can ask for its next page while it reads the last:
  // sendLibraryContent puts the request on its way at once and gives the answer unread;
  // readLibraryContent reads it on any thread (a long page is slow to read) and stamps the
  // items with the server. The container's totalSize comes along when the server gives it.
  struct LibraryPage {
    QList<PlexMetadata> items;
    std::optional<int> totalSize;
  };
  QCoro::Task<PlexHttpResponse> sendLibraryContent(QString sectionId, PlexFilterMap filters,
                                                   std::optional<int> start, std::optional<int> size,
                                                   PlexCancelToken* cancelToken);
  static LibraryPage readLibraryContent(PlexHttpResponse response, const QString& serverId,
                                        const QString& serverName, bool extractGuids = false);
  // Only the page's first `count` items, found in the answer's text without reading the rest
  // (for a first screen drawn while the whole page is read); nothing when the page holds no
  // more than that or its text is not laid out as a page is. The whole page must still be read:
  // only that shows the answer sound.
  static QList<PlexMetadata> readLibraryContentHead(const PlexHttpResponse& response, int count,
                                                    const QString& serverId, const QString& serverName);
  // Propagates.
  QCoro::Task<QList<PlexFirstCharacter>> getFirstCharacters(QString sectionId,
                                                            std::optional<PlexFilterMap> filters = std::nullopt,
                                                            std::optional<int> type = std::nullopt);
  // The server's sorts, or fallbackSorts() when it lists none or cannot be asked.
  QCoro::Task<QList<PlexSort>> getLibrarySorts(QString sectionId);
  static QList<PlexSort> fallbackSorts();
  // Propagates.
  QCoro::Task<QList<PlexFilter>> getLibraryFilters(QString sectionId);
  // `filterKey` is the filter's server path. Propagates.
  QCoro::Task<QList<PlexFilterValue>> getFilterValues(QString filterKey);
  // Folder entries, read leniently (an entry that is no full item becomes a minimal one).
  QCoro::Task<QList<PlexMetadata>> getLibraryFolders(QString sectionId);
  QCoro::Task<QList<PlexMetadata>> getFolderChildren(QString folderKey);

  // --- Hubs, continue watching, search and extras
  // Hubs with their video items; hubs left empty are dropped.
  QCoro::Task<QList<PlexHub>> getLibraryHubs(QString sectionId, int limit = 10);
  QCoro::Task<QList<PlexHub>> getGlobalHubs();
  // The video items of a hub (`hubKey` is its server path).
  QCoro::Task<QList<PlexMetadata>> getHubContent(QString hubKey);
  // The same, propagating: for a view that must tell a failure from an empty hub.
  QCoro::Task<QList<PlexMetadata>> fetchHubContent(QString hubKey);
  // Continue watching without music. Propagates.
  QCoro::Task<QList<PlexMetadata>> getOnDeck();
  QCoro::Task<QList<PlexMetadata>> getOnDeckForLibrary(QString sectionKey);
  // Items of the movie and show hubs. Propagates.
  QCoro::Task<QList<PlexMetadata>> search(QString query);
  QCoro::Task<QList<PlexMetadata>> getExtras(QString ratingKey);

  // --- Collections
  QCoro::Task<QList<PlexMetadata>> getLibraryCollections(QString sectionId);
  QCoro::Task<QList<PlexMetadata>> getCollectionItems(QString collectionRatingKey);
  // The new collection's rating key, or nothing.
  QCoro::Task<std::optional<QString>> createCollection(QString sectionId, QString title,
                                                       std::optional<int> type = std::nullopt);
  QCoro::Task<bool> addToCollection(QString collectionId, QString uri);
  QCoro::Task<bool> removeFromCollection(QString collectionId, QString itemRatingKey);
  QCoro::Task<bool> deleteCollection(QString sectionId, QString collectionId);

  // --- Playlists
  QCoro::Task<QList<PlexPlaylist>> getPlaylists();
  // All video playlists of the server, like getPlaylists.
  QCoro::Task<QList<PlexPlaylist>> getLibraryPlaylists();
  QCoro::Task<QList<PlexMetadata>> getPlaylist(QString playlistId);
  // The new playlist (not stamped with the server), or nothing.
  QCoro::Task<std::optional<PlexPlaylist>> createPlaylist(QString title, QString uri);
  QCoro::Task<bool> addToPlaylist(QString playlistId, QString uri);
  QCoro::Task<bool> removeFromPlaylist(QString playlistId, QString playlistItemId);
  // Moves the entry after the entry `afterPlaylistItemId` (0: to the top).
  QCoro::Task<bool> movePlaylistItem(QString playlistId, qint64 playlistItemId, qint64 afterPlaylistItemId);
  QCoro::Task<bool> deletePlaylist(QString playlistId);

  // --- Library maintenance and item deletion (fail unless answered with a 2xx status)
  QCoro::Task<> scanLibrary(QString sectionId);
  QCoro::Task<> refreshLibraryMetadata(QString sectionId);
  QCoro::Task<> analyzeLibrary(QString sectionId);
  QCoro::Task<> emptyLibraryTrash(QString sectionId);
  QCoro::Task<bool> deleteMediaItem(QString ratingKey);

  // --- Server identity and item URIs
  // Fetched anew on every call; nothing when the server cannot tell.
  QCoro::Task<std::optional<QString>> getMachineIdentifier();
  // The same, but a request that fails raises its error (a user who asked for something that
  // needs the identifier is told why it did not happen); nothing when the answer has none.
  QCoro::Task<std::optional<QString>> fetchMachineIdentifier();
  // "server://<machine id>/com.plexapp.plugins.library/library/metadata/<keys>" for the
  // "uri" parameter of playlists, collections and play queues. A failed request raises its
  // error; an answer without the identifier raises std::runtime_error "Could not get server
  // machine identifier".
  QCoro::Task<QString> buildMetadataUri(QString ratingKeys);

  // --- Item details and children (answers kept in the response cache; when the server
  // cannot be reached they come from it, and without a cached answer the request failure
  // is raised)
  // Concurrent calls for one rating key share one request.
  QCoro::Task<std::optional<PlexMetadata>> getMetadataWithImages(QString ratingKey);
  // Concurrent calls for one rating key share one request (apart from getMetadataWithImages').
  QCoro::Task<PlexMetadataWithOnDeck> getMetadataWithImagesAndOnDeck(QString ratingKey);
  QCoro::Task<QList<PlexMetadata>> getChildren(QString ratingKey);

  // --- Playback
  // The stream URL (with the token), tracks and media versions of media `mediaIndex` (the
  // first when out of range). Without an answer from the server or the cache, data without
  // URL; a failure reading the answer is raised.
  QCoro::Task<PlexVideoPlaybackData> getVideoPlaybackData(QString ratingKey, int mediaIndex = 0);
  // Chapters and markers, from the cache when it has the item, else from the server; empty
  // when neither can answer.
  QCoro::Task<PlaybackExtras> getPlaybackExtras(QString ratingKey);
  // Facts of the item's highest-bitrate media; nothing on any failure.
  QCoro::Task<std::optional<PlexFileInfo>> getFileInfo(QString ratingKey);
  // The same, but a request that neither the server nor the cache answers fails with its
  // error, for a user who asked for the facts and is told why there are none.
  QCoro::Task<std::optional<PlexFileInfo>> fetchFileInfo(QString ratingKey);
  // True at once when neither stream is given.
  QCoro::Task<bool> selectStreams(qint64 partId, std::optional<qint64> audioStreamID = std::nullopt,
                                  std::optional<qint64> subtitleStreamID = std::nullopt);
  QCoro::Task<bool> setMetadataPreferences(QString ratingKey, std::optional<QString> audioLanguage = std::nullopt,
                                           std::optional<QString> subtitleLanguage = std::nullopt);
  // The trick-play index file of a part, or nothing.
  QCoro::Task<std::optional<QByteArray>> downloadBifFile(qint64 partId);

  // --- Play queues (nothing on failure)
  QCoro::Task<std::optional<PlayQueueResponse>> getPlayQueue(qint64 playQueueId,
                                                             std::optional<QString> center = std::nullopt);
  QCoro::Task<std::optional<PlayQueueResponse>> createPlayQueue(std::optional<QString> uri = std::nullopt,
                                                                std::optional<QString> playlistID = std::nullopt,
                                                                std::optional<QString> key = std::nullopt,
                                                                bool shuffle = false);
  // A queue over the show's episodes, starting at `startingEpisodeKey` when given.
  QCoro::Task<std::optional<PlayQueueResponse>> createShowPlayQueue(
      QString showRatingKey, bool shuffle, std::optional<QString> startingEpisodeKey = std::nullopt);
  // The same two, but a failed request raises its error, for a user who asked to play and is
  // told why nothing plays (the launcher); nothing only when the server has no identifier.
  QCoro::Task<std::optional<PlayQueueResponse>> requestPlayQueue(std::optional<QString> uri,
                                                                 std::optional<QString> playlistID,
                                                                 std::optional<QString> key, bool shuffle);
  QCoro::Task<std::optional<PlayQueueResponse>> requestShowPlayQueue(
      QString showRatingKey, bool shuffle, std::optional<QString> startingEpisodeKey = std::nullopt);

  // --- Progress, watched state and ratings
  // `state` is "playing", "paused" or "stopped"; times in milliseconds. Fails unless 2xx.
  QCoro::Task<> updateProgress(QString ratingKey, qint64 time, QString state,
                               std::optional<qint64> duration = std::nullopt);
  // Fail unless 2xx. When `metadata` is given, WatchStateNotifier hears of the change once
  // the server accepted it.
  QCoro::Task<> markAsWatched(QString ratingKey, std::optional<PlexMetadata> metadata = std::nullopt);
  QCoro::Task<> markAsUnwatched(QString ratingKey, std::optional<PlexMetadata> metadata = std::nullopt);
  // Fails unless 2xx.
  QCoro::Task<> removeFromOnDeck(QString ratingKey);
  QCoro::Task<bool> setUserRating(QString ratingKey, double rating);
  QCoro::Task<bool> clearUserRating(QString ratingKey);

 private:
  friend class PlexClientTest;
  friend class PlexOperationsTest;
  struct PendingRequests;

  // Moves the client to another base URL and tells the owner.
  QCoro::Task<> handleEndpointSwitch_(QString newBaseUrl);

  // --- Readers of the "MediaContainer" envelope. The pointers point into the response.
  // The container when the body is an object holding one; null otherwise. Raises
  // PlexResponseError when the value is neither an object nor null.
  static const nlohmann::json* getMediaContainer_(const PlexHttpResponse& response);
  // The first "Metadata" entry when that list is present and not empty; null otherwise.
  // Raises PlexResponseError when the entry is not an object.
  static const nlohmann::json* getFirstMetadataJson_(const PlexHttpResponse& response);
  // The entries of the container's list under `key` ("Metadata", "Directory"); empty when
  // the container or the list is missing. Raises PlexResponseError when the value is not a
  // list; entries that are not objects are left to the record readers to refuse.
  static QList<const nlohmann::json*> containerEntries_(const PlexHttpResponse& response, const char* key);

  // --- Wrappers that turn failures into empty results.
  // Awaits the request and parses the answer; on any failure logs `message` at error level
  // with the failure and gives an empty list.
  template <typename T, typename Parser>
  static QCoro::Task<QList<T>> wrapListApiCall_(QCoro::Task<PlexHttpResponse> request, Parser parser,
                                                QString message) {
    try {
      const PlexHttpResponse response = co_await request;
      co_return QList<T>(parser(response));
    } catch (const std::exception& e) {
      appLogger().e(message, QString::fromUtf8(e.what()));
    } catch (...) {
      appLogger().e(message, QStringLiteral("unknown failure"));
    }
    co_return QList<T>();
  }
  // True when the answer counts as done under `rule`; on a failure logs `message` at error
  // level with the failure and gives false.
  static QCoro::Task<bool> wrapBoolApiCall_(QCoro::Task<PlexHttpResponse> request, QString message,
                                            SuccessRule rule = SuccessRule::status200);
  // Raises a bad-response failure unless the answer is a 2xx: for changes that must not be
  // counted as done when the server refused them.
  static void requireSuccess_(const PlexHttpResponse& response);

  // --- Stamping with this client's server.
  PlexMetadata tagMetadata_(PlexMetadata item) const;
  PlexMetadata createTaggedMetadata_(const nlohmann::json& entry) const;
  // Reads a copy of the entry (the reader adds fields to what it reads).
  PlexMetadata createTaggedMetadataWithImages_(const nlohmann::json& entry) const;
  // The container's "Metadata" entries read and stamped; empty when missing. An entry that
  // does not read is skipped with a warning (as in every list read here).
  QList<PlexMetadata> extractMetadataList_(const PlexHttpResponse& response) const;
  // The container's entries under `key` read by `reader`, unreadable ones skipped.
  template <typename T, typename Reader>
  static QList<T> readContainerList_(const PlexHttpResponse& response, const char* key, Reader reader) {
    return readListEntries<T>(containerEntries_(response, key), key,
                              [&reader](const nlohmann::json* entry) { return reader(*entry); });
  }
  template <typename T, typename Reader>
  static QList<T> extractDirectoryList_(const PlexHttpResponse& response, Reader reader) {
    return readContainerList_<T>(response, "Directory", reader);
  }

  // --- Requests.
  // The request path of an item (the id as one segment) and its cache path (as given, the
  // form the response cache's own item lookups use).
  static QString itemRequestPath_(const QString& ratingKey);
  static QString itemCachePath_(const QString& ratingKey);
  static PlexHttpRequest request_(QByteArray method, QString path, PlexQueryList query = {});
  static PlexHttpRequest rateRequest_(const QString& ratingKey, const QString& rating);
  QCoro::Task<PlexHttpResponse> send_(PlexHttpRequest request);
  // Sends a change that counts as done only on a 2xx answer.
  QCoro::Task<> sendChange_(PlexHttpRequest request);

  // --- Cache fallback. Sends the request; a live answer's body is stored under `path` and
  // read by `liveReader`. When the request fails (network, time-out, cancel, 500 or more)
  // the stored answer is read by `cacheReader`, and without one the failure is raised
  // again. Other failures are logged and raised.
  QCoro::Task<> fetchWithCacheFallbackCore_(QString path, PlexHttpRequest request,
                                            std::function<void(const nlohmann::json&)> cacheReader,
                                            std::function<void(const PlexHttpResponse&)> liveReader);
  template <typename T, typename CacheReader, typename LiveReader>
  QCoro::Task<T> fetchWithCacheFallback_(QString path, PlexHttpRequest request, CacheReader cacheReader,
                                         LiveReader liveReader) {
    std::optional<T> result;
    auto fetch = fetchWithCacheFallbackCore_(
        std::move(path), std::move(request), [&](const nlohmann::json& cached) { result = cacheReader(cached); },
        [&](const PlexHttpResponse& live) { result = liveReader(live); });
    co_await fetch;
    co_return std::move(*result);
  }

  // The item answer of getVideoPlaybackData and getFileInfo; nothing when neither the server
  // nor the cache answers.
  QCoro::Task<std::optional<nlohmann::json>> fetchItemAnswer_(QString ratingKey);
  QCoro::Task<std::optional<PlexMetadata>> fetchMetadataWithImages_(QString ratingKey);
  QCoro::Task<PlexMetadataWithOnDeck> fetchMetadataWithImagesAndOnDeck_(QString ratingKey);
  // Hub reading of getLibraryHubs and getGlobalHubs.
  QList<PlexHub> readHubs_(const PlexHttpResponse& response, const QString& entryMessage) const;
  // Lenient reading of folder listings.
  QList<PlexMetadata> extractMetadataAndDirectories_(const PlexHttpResponse& response) const;
  QCoro::Task<> markWatchState_(QString ratingKey, std::optional<PlexMetadata> metadata, bool watched);

  PlexConfig config_;
  QString serverId_;
  QString serverName_;
  EndpointChangedCallback onEndpointChanged_;
  std::unique_ptr<EndpointFailoverManager> failoverManager_;
  std::unique_ptr<PlexHttpClient> httpClient_;
  std::unique_ptr<PendingRequests> pending_;
};
