/*
 * Decides whether an item plays from disk or from its server and gathers what the player needs for
 * either. getPlaybackData wraps resolve and turns unexpected failures into the exception type its
 * callers handle. resolve first asks getOfflineVideoPath, which reads the downloads table and
 * checks the file; without a usable path the server's answer is required, with one it is just an
 * addition. In both cases buildExternalSubtitles makes tracks from the server's subtitle streams.
 * Client and database are held by reference and must outlive a running call.
 */
#include "services/playback_initialization_service.h"

#include "database/app_database.h"
#include "i18n/translations.h"
#include "models/codec_utils.h"
#include "models/download_models.h"
#include "services/download_storage_service.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/plex_url_extension.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The downloads subsystem fetches the first media version; only that one is on disk.
constexpr int kDownloadedMediaIndex = 0;

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

}  // namespace

QCoro::Task<PlaybackInitializationResult> PlaybackInitializationService::getPlaybackData(PlexMetadata metadata,
                                                                                        int mediaIndex) {
  try {
    co_return co_await resolve(std::move(metadata), mediaIndex);
  } catch (const PlaybackException&) {
    // Its message is already meant for the user; the handler below would wrap it in a second text.
    throw;
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to prepare playback"), currentFailureText());
    throw PlaybackException(t().messages().errorLoading(describeFailure(std::current_exception(), QStringLiteral("playback"))));
  }
}

QCoro::Task<PlaybackInitializationResult> PlaybackInitializationService::resolve(PlexMetadata metadata,
                                                                                 int mediaIndex) {
  // A download is used only for the version it holds; another version streams.
  const std::optional<QString> localPath =
      mediaIndex == kDownloadedMediaIndex ? getOfflineVideoPath(client_.serverId(), metadata.ratingKey) : std::nullopt;

  // Here the server is the sole source, so a failed request or an answer without a video address
  // ends the start. The offline branch further down tolerates a failed request.
  if (!localPath) {
    const PlexVideoPlaybackData data = co_await client_.getVideoPlaybackData(metadata.ratingKey, mediaIndex);
    if (!data.hasValidVideoUrl()) throw PlaybackException(t().messages().fileInfoNotAvailable());
    co_return PlaybackInitializationResult{data.mediaVersions, *data.videoUrl, data.mediaInfo,
                                           buildExternalSubtitles(client_, data.mediaInfo)};
  }

  appLogger().d(QStringLiteral("Using offline playback for ") + metadata.ratingKey);
  // libmpv takes the plain path: a "file://" form would read "%41" in a file name as "A".
  PlaybackInitializationResult offlineOnly{{}, *localPath, std::nullopt, {}};
  // Whatever fails in this block, building the subtitles included, is logged and then falls
  // through to the result prepared above, so the download still plays.
  try {
    // An unreachable server answers with empty data: then this is the local file alone.
    const PlexVideoPlaybackData data = co_await client_.getVideoPlaybackData(metadata.ratingKey, mediaIndex);
    co_return PlaybackInitializationResult{data.mediaVersions, *localPath, data.mediaInfo,
                                           buildExternalSubtitles(client_, data.mediaInfo)};
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to fetch media info for offline video, using offline-only mode"),
                  currentFailureText());
  }
  co_return offlineOnly;
}

std::optional<QString> PlaybackInitializationService::getOfflineVideoPath(const QString& serverId,
                                                                          const QString& ratingKey) {
  try {
    const QList<DownloadedMediaItem> rows = database_.downloadedMedia().select(
        QStringLiteral("WHERE server_id = ? AND rating_key = ?"), {serverId, ratingKey});
    // Thrown inside this try block, so the handler below catches it: duplicate rows end as "no
    // usable download" and resolve streams the item.
    if (rows.size() > 1) throw DatabaseError("more than one downloaded_media row for one item");
    if (rows.isEmpty()) return std::nullopt;
    const DownloadedMediaItem& row = rows.first();
    if (row.status != qint64(DownloadStatus::completed) || !row.videoFilePath || row.videoFilePath->isEmpty())
      return std::nullopt;
    const QString stored = *row.videoFilePath;
    const QString resolved = DownloadStorageService::instance().getReadablePath(stored);
    if (!stored.startsWith(QLatin1String("content://")) && !QFileInfo(resolved).isFile()) {
      appLogger().w(QStringLiteral("Offline video file not found: %1 (stored as: %2)").arg(resolved, stored));
      return std::nullopt;
    }
    appLogger().d(QStringLiteral("Found offline video: ") + resolved);
    return resolved;
  } catch (...) {
    appLogger().w(QStringLiteral("Error checking offline video path"), currentFailureText());
    return std::nullopt;
  }
}

QList<SubtitleTrack> PlaybackInitializationService::buildExternalSubtitles(
    const PlexClient& client, const std::optional<PlexMediaInfo>& mediaInfo) {
  QList<SubtitleTrack> tracks;
  if (!mediaInfo) return tracks;
  // Points into mediaInfo, which stays alive and unchanged for the whole synchronous call.
  QList<const PlexSubtitleTrack*> external;
  for (const PlexSubtitleTrack& stream : mediaInfo->subtitleTracks)
    if (stream.key && !stream.key->isEmpty()) external << &stream;
  if (external.isEmpty()) return tracks;
  appLogger().d(QStringLiteral("Found %1 external subtitle track(s)").arg(external.size()));

  const QString baseUrl = client.config().baseUrl;
  const QUrl base(baseUrl);
  for (const PlexSubtitleTrack* stream : external) {
    const QString id = QString::number(stream->id);
    // The token is added only to an address on this server: the key must be a path here,
    // and the address it makes must keep the server's scheme, host and port.
    const QString address = baseUrl + *stream->key + QLatin1Char('.') + CodecUtils::getSubtitleExtension(stream->codec);
    if (!isServerPath(*stream->key) || !sameOrigin(QUrl(address), base)) {
      appLogger().w(QStringLiteral("Failed to add external subtitle track ") + id,
                    QStringLiteral("the subtitle key is not a path on this server"));
      continue;
    }
    const QString withToken = withPlexToken(address, client.config().token);
    SubtitleTrack track;
    track.id = QStringLiteral("external:") + withToken;
    if (stream->displayTitle && !stream->displayTitle->isEmpty())
      track.title = stream->displayTitle;
    else if (stream->language && !stream->language->isEmpty())
      track.title = stream->language;
    else
      track.title = QStringLiteral("Track ") + id;
    track.language = stream->languageCode;
    track.isExternal = true;
    track.externalFilename = withToken;
    tracks << track;
  }
  return tracks;
}
