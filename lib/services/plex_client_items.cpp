// Server operations around one item: playback data, chapters and markers, file facts, stream
// and language choices, the trick-play index, play queues, progress, watched state and
// ratings. (Item details and children are with the client core.)
#include <QPointer>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "utils/failure_text.h"
#include "utils/plex_url_extension.h"
#include "utils/watch_state_notifier.h"

namespace {

PlexQueryList playQueueWindow() {
  return {{QStringLiteral("window"), QStringLiteral("50")},
          {QStringLiteral("includeBefore"), QStringLiteral("1")},
          {QStringLiteral("includeAfter"), QStringLiteral("1")}};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Playback

QCoro::Task<std::optional<nlohmann::json>> PlexClient::fetchItemAnswer_(QString ratingKey) {
  PlexHttpRequest request =
      request_("GET", itemRequestPath_(ratingKey), {{"includeMarkers", "1"}, {"includeChapters", "1"}});
  auto fetch = fetchWithCacheFallback_<std::optional<nlohmann::json>>(
      itemCachePath_(ratingKey), std::move(request),
      [](const nlohmann::json& cached) { return std::optional<nlohmann::json>(cached); },
      [](const PlexHttpResponse& live) {
        const nlohmann::json& body = live.data();
        return body.is_object() ? std::optional<nlohmann::json>(body) : std::nullopt;
      });
  co_return co_await fetch;
}

QCoro::Task<PlexVideoPlaybackData> PlexClient::getVideoPlaybackData(QString ratingKey, int mediaIndex) {
  std::optional<nlohmann::json> answer;
  try {
    auto fetch = fetchItemAnswer_(ratingKey);
    answer = co_await fetch;
  } catch (...) {
    // Neither the server nor the cache answered: playback data without a URL.
  }

  PlexVideoPlaybackData data;
  const nlohmann::json* item = PlexCacheParser::extractFirstMetadata(answer ? &*answer : nullptr);
  if (!item) co_return data;
  const nlohmann::json* media = JsonFields<nlohmann::json>(*item, "PlexMetadata").list("Media");
  if (!media || media->empty()) co_return data;

  for (const nlohmann::json& version : *media) data.mediaVersions.append(PlexMediaVersion::fromJson(version));
  const std::size_t chosenIndex =
      mediaIndex >= 0 && std::size_t(mediaIndex) < media->size() ? std::size_t(mediaIndex) : 0;
  const nlohmann::json* parts = JsonFields<nlohmann::json>((*media)[chosenIndex], "Media").list("Part");
  if (!parts || parts->empty()) co_return data;
  const nlohmann::json& part = parts->front();
  const std::optional<QString> partKey = JsonFields<nlohmann::json>(part, "Part").text("key");
  if (!partKey) co_return data;
  // The token goes only to this server.
  if (!isServerPath(*partKey)) {
    appLogger().w(QStringLiteral("Ignoring a media part key that is not a path on this server"));
    co_return data;
  }
  data.videoUrl = withPlexToken(config_.baseUrl + *partKey, config_.token);
  data.mediaInfo = PlexMediaInfo::fromPartJson(part);
  co_return data;
}

QCoro::Task<PlaybackExtras> PlexClient::getPlaybackExtras(QString ratingKey) {
  const QString cachePath = itemCachePath_(ratingKey);
  const QString serverId = serverId_;
  QPointer<PlexClient> self(this);
  appLogger().d(QStringLiteral("getPlaybackExtras: serverId=") + serverId + QStringLiteral(", cacheKey=") + cachePath);

  auto reading = PlexApiCache::instance().get(serverId, cachePath);
  const std::optional<nlohmann::json> row = co_await reading;
  if (row) {
    const nlohmann::json* chapters = PlexCacheParser::extractChapters(&*row);
    appLogger().d(QStringLiteral("getPlaybackExtras: cache hit, %1 chapters").arg(chapters ? chapters->size() : 0));
    co_return PlaybackExtras::fromMetadataJson(PlexCacheParser::extractFirstMetadata(&*row));
  }

  appLogger().d(QStringLiteral("getPlaybackExtras: cache miss"));
  try {
    if (!self) throw PlexHttpException(PlexHttpFailureKind::cancel);
    auto sending = send_(request_("GET", itemRequestPath_(ratingKey), {{"includeChapters", "1"}, {"includeMarkers", "1"}}));
    const PlexHttpResponse response = co_await sending;
    const nlohmann::json& body = response.data();
    if (!body.is_null()) {
      if (!body.is_object()) throw PlexResponseError("The answer is not a JSON object");
      auto storing = PlexApiCache::instance().putResponse(serverId, cachePath, response.statusCode, body);
      co_await storing;
    }
    co_return PlaybackExtras::fromMetadataJson(getFirstMetadataJson_(response));
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Network request failed for playback extras"), failureText(e));
  }
  co_return PlaybackExtras();
}

QCoro::Task<std::optional<PlexFileInfo>> PlexClient::fetchFileInfo(QString ratingKey) {
  auto fetch = fetchItemAnswer_(ratingKey);
  const std::optional<nlohmann::json> answer = co_await fetch;
  const nlohmann::json* item = PlexCacheParser::extractFirstMetadata(answer ? &*answer : nullptr);
  if (!item) co_return std::nullopt;
  const nlohmann::json* media = JsonFields<nlohmann::json>(*item, "PlexMetadata").list("Media");
  if (!media || media->empty()) co_return std::nullopt;
  co_return PlexFileInfo::fromMetadataJson(*item);
}

QCoro::Task<std::optional<PlexFileInfo>> PlexClient::getFileInfo(QString ratingKey) {
  try {
    auto fetch = fetchFileInfo(ratingKey);
    co_return co_await fetch;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get file info: ") + failureText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> PlexClient::selectStreams(qint64 partId, std::optional<qint64> audioStreamID,
                                            std::optional<qint64> subtitleStreamID) {
  if (!audioStreamID && !subtitleStreamID) co_return true;
  PlexQueryList query;
  if (audioStreamID) query.append({QStringLiteral("audioStreamID"), QString::number(*audioStreamID)});
  if (subtitleStreamID) query.append({QStringLiteral("subtitleStreamID"), QString::number(*subtitleStreamID)});
  auto sending = send_(request_("PUT", QStringLiteral("/library/parts/") + QString::number(partId), query));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to select streams"));
  co_return co_await wrapped;
}

QCoro::Task<bool> PlexClient::setMetadataPreferences(QString ratingKey, std::optional<QString> audioLanguage,
                                                     std::optional<QString> subtitleLanguage) {
  if (!audioLanguage && !subtitleLanguage) co_return true;
  PlexQueryList query;
  if (audioLanguage) query.append({QStringLiteral("audioLanguage"), *audioLanguage});
  if (subtitleLanguage) query.append({QStringLiteral("subtitleLanguage"), *subtitleLanguage});
  auto sending = send_(request_("PUT", itemRequestPath_(ratingKey) + QStringLiteral("/prefs"), query));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to set metadata preferences"));
  co_return co_await wrapped;
}

QCoro::Task<std::optional<QByteArray>> PlexClient::downloadBifFile(qint64 partId) {
  PlexHttpRequest request =
      request_("GET", QStringLiteral("/library/parts/%1/indexes/sd").arg(partId));
  request.responseType = PlexHttpRequest::ResponseType::bytes;
  request.receiveTimeout = std::chrono::milliseconds(30000);
  try {
    auto sending = send_(std::move(request));
    const PlexHttpResponse response = co_await sending;
    if (response.statusCode == 200 && !response.bytes.isEmpty()) co_return response.bytes;
  } catch (...) {
    // No index file: the player shows no thumbnails.
  }
  co_return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Play queues

QCoro::Task<std::optional<PlayQueueResponse>> PlexClient::getPlayQueue(qint64 playQueueId,
                                                                       std::optional<QString> center) {
  try {
    PlexQueryList query = playQueueWindow();
    if (center) query.append({QStringLiteral("center"), *center});
    auto sending = send_(request_("GET", QStringLiteral("/playQueues/%1").arg(playQueueId), query));
    const PlexHttpResponse response = co_await sending;
    if (!response.data().is_object()) throw PlexResponseError("The answer is not a JSON object");
    co_return PlayQueueResponse::fromJson(response.data(), serverId_, serverName_);
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to get play queue: ") + failureText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexClient::requestPlayQueue(std::optional<QString> uri,
                                                                           std::optional<QString> playlistID,
                                                                           std::optional<QString> key, bool shuffle) {
  PlexQueryList query = {{QStringLiteral("type"), QStringLiteral("video")},
                         {QStringLiteral("shuffle"), shuffle ? QStringLiteral("1") : QStringLiteral("0")},
                         {QStringLiteral("repeat"), QStringLiteral("0")},
                         {QStringLiteral("continuous"), QStringLiteral("0")}};
  if (uri) query.append({QStringLiteral("uri"), *uri});
  if (playlistID) query.append({QStringLiteral("playlistID"), *playlistID});
  if (key) query.append({QStringLiteral("key"), *key});
  auto sending = send_(request_("POST", QStringLiteral("/playQueues"), query));
  const PlexHttpResponse response = co_await sending;
  requireSuccess_(response);
  if (!response.data().is_object()) throw PlexResponseError("The answer is not a JSON object");
  co_return PlayQueueResponse::fromJson(response.data(), serverId_, serverName_);
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexClient::createPlayQueue(std::optional<QString> uri,
                                                                          std::optional<QString> playlistID,
                                                                          std::optional<QString> key, bool shuffle) {
  try {
    auto requesting = requestPlayQueue(std::move(uri), std::move(playlistID), std::move(key), shuffle);
    co_return co_await requesting;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to create play queue"), failureText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexClient::requestShowPlayQueue(
    QString showRatingKey, bool shuffle, std::optional<QString> startingEpisodeKey) {
  auto building = buildMetadataUri(showRatingKey + QStringLiteral("/children"));
  const QString uri = co_await building;
  std::optional<QString> key;
  if (startingEpisodeKey) key = QStringLiteral("/library/metadata/") + *startingEpisodeKey;
  auto requesting = requestPlayQueue(uri, std::nullopt, key, shuffle);
  co_return co_await requesting;
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexClient::createShowPlayQueue(
    QString showRatingKey, bool shuffle, std::optional<QString> startingEpisodeKey) {
  try {
    auto requesting = requestShowPlayQueue(std::move(showRatingKey), shuffle, std::move(startingEpisodeKey));
    co_return co_await requesting;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to create show play queue"), failureText(e));
  }
  co_return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Progress, watched state and ratings

QCoro::Task<> PlexClient::updateProgress(QString ratingKey, qint64 time, QString state,
                                         std::optional<qint64> duration) {
  PlexQueryList query = {{QStringLiteral("ratingKey"), ratingKey},
                         {QStringLiteral("key"), QStringLiteral("/library/metadata/") + ratingKey},
                         {QStringLiteral("time"), QString::number(time)},
                         {QStringLiteral("state"), state}};
  if (duration) query.append({QStringLiteral("duration"), QString::number(*duration)});
  auto sending = sendChange_(request_("POST", QStringLiteral("/:/timeline"), query));
  co_await sending;
}

QCoro::Task<> PlexClient::markWatchState_(QString ratingKey, std::optional<PlexMetadata> metadata, bool watched) {
  auto sending = sendChange_(request_("GET", watched ? QStringLiteral("/:/scrobble") : QStringLiteral("/:/unscrobble"),
                                      {{"key", ratingKey}, {"identifier", "com.plexapp.plugins.library"}}));
  co_await sending;
  // Only a change the server accepted is announced.
  if (metadata) WatchStateNotifier::instance().notifyWatched(*metadata, watched);
}

QCoro::Task<> PlexClient::markAsWatched(QString ratingKey, std::optional<PlexMetadata> metadata) {
  auto marking = markWatchState_(std::move(ratingKey), std::move(metadata), true);
  co_await marking;
}

QCoro::Task<> PlexClient::markAsUnwatched(QString ratingKey, std::optional<PlexMetadata> metadata) {
  auto marking = markWatchState_(std::move(ratingKey), std::move(metadata), false);
  co_await marking;
}

QCoro::Task<> PlexClient::removeFromOnDeck(QString ratingKey) {
  auto sending =
      sendChange_(request_("PUT", QStringLiteral("/actions/removeFromContinueWatching"), {{"ratingKey", ratingKey}}));
  co_await sending;
}

// Ratings go through the rating endpoint every user may call (editing the item itself is for
// administrators only); -1 clears.
PlexHttpRequest PlexClient::rateRequest_(const QString& ratingKey, const QString& rating) {
  return request_("PUT", QStringLiteral("/:/rate"),
                  {{"identifier", "com.plexapp.plugins.library"}, {"key", ratingKey}, {"rating", rating}});
}

QCoro::Task<bool> PlexClient::setUserRating(QString ratingKey, double rating) {
  auto sending = send_(rateRequest_(ratingKey, QString::number(rating)));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to set user rating"));
  co_return co_await wrapped;
}

QCoro::Task<bool> PlexClient::clearUserRating(QString ratingKey) {
  auto sending = send_(rateRequest_(ratingKey, QStringLiteral("-1")));
  auto wrapped = wrapBoolApiCall_(std::move(sending), QStringLiteral("Failed to clear user rating"));
  co_return co_await wrapped;
}
