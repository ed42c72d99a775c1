// The transfer of one queued item (DownloadManagerService's worker step): metadata, the video
// URL from the item's own server, the video file with gated progress, then artwork, chapter
// pictures and subtitles, each step only while the stored status is still "downloading".
#include "services/download_manager_service.h"

#include "services/server_unreachable.h"

#include "models/codec_utils.h"
#include "services/download_storage_service.h"
#include "services/file_download_client.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {
// Takes one queued item from its global key to finished files on disk. startDownload drives the
// whole run: it registers a cancel token, gathers metadata and the video URL, picks a target path
// no other item holds, fetches the video, and then the optional pictures and subtitles. The helper
// steps share that token through cancelTokens_ and the stored status, and they check again after
// waits because either may have changed meanwhile. A failing video ends the run as a retriable or
// permanent failure, while artwork, chapter and subtitle steps log their own errors and let the
// item complete.
const QString kVideo = QStringLiteral("video");
// Least time in milliseconds between two progress reports of one video; calls that come sooner are
// dropped.
constexpr qint64 kProgressGateMs = 500;

// Drops only the last suffix, so "/d/a.b.mkv" gives "/d/a.b". The folder stays in the result,
// which lets two stems be compared as whole paths.
QString withoutExtension(const QString& path) {
  const QFileInfo info(path);
  return info.path() + u'/' + info.completeBaseName();
}

// Makes the parent folder of a file path, with missing parents. mkpath also succeeds when the
// folder is already there, so this can run before each file; a failure throws and ends the calling
// step.
void ensureFolderOf(const QString& path) {
  if (!QDir().mkpath(QFileInfo(path).path()))
    throw DownloadPathError(("Could not create folder for " + path).toStdString());
}
}  // namespace

// Decides whether a failed transfer goes back to the queue. Transfer errors and HTTP errors each
// answer by their own test; anything else, such as a DownloadPathError or a plain runtime_error,
// counts as permanent because trying again would meet the same data.
bool DownloadManagerService::isRetriableNetworkError(const std::exception& error) {
  if (const auto* file = dynamic_cast<const FileDownloadError*>(&error)) return file->isNetworkError();
  if (const auto* http = dynamic_cast<const PlexHttpException*>(&error)) return isServerUnreachable(*http);
  return false;
}

// Reads the extension from the URL's path alone, so "/parts/1/file.mkv?x=1" gives "mkv". Nothing
// is returned for an invalid URL, a path without a dot or an unsuitable extension, and
// startDownload then uses "mp4".
std::optional<QString> DownloadManagerService::getExtensionFromUrl(const QString& url) {
  const QUrl parsed(url);
  if (!parsed.isValid()) return std::nullopt;
  const QString path = parsed.path();
  // The last dot may belong to a folder: "/v1.2/file" yields "2/file", which the check below turns
  // down because of the slash.
  const qsizetype dot = path.lastIndexOf(u'.');
  if (dot < 0) return std::nullopt;
  QString extension = path.mid(dot + 1);
  // The path comes back decoded, so an encoded question mark can still stand in it: "file.mkv%3Fa"
  // arrives here as "mkv?a" and is cut to "mkv".
  if (const qsizetype query = extension.indexOf(u'?'); query >= 0) extension.truncate(query);
  // The extension names a file on disk: only a short plain one is taken.
  if (!DownloadStorageService::isSafeExtension(extension)) return std::nullopt;
  return extension;
}

// Finds the lowest copy number whose path no other row holds. Numbers are tried from 1 up; each
// names a different path and the rows are finite, so the loop ends. If another movie's row already
// holds "Movies/M/M.mkv", copy 1 is taken and copy 2 gives "Movies/M [2]/M [2].mkv". Pass
// ownsFolder only for items with a folder to themselves: episodes share their season folder, so a
// folder match there would make every number taken.
int DownloadManagerService::freeCopyNumber(const QString& globalKey, const std::function<QString(int)>& videoPathFor,
                                           bool ownsFolder) {
  for (int copy = 1;; ++copy) {
    const QString candidate = QDir::cleanPath(videoPathFor(copy));
    // Compared without the extension, since subtitles are placed by the same base name: "M.mkv"
    // and "M.mp4" would otherwise count as free of each other and share one subtitle folder.
    const QString stem = withoutExtension(candidate);
    bool taken = false;
    for (const DownloadedMediaItem& row : ops_.getAllDownloads()) {
      // The item's own row is skipped, so downloading it again can reuse its earlier path instead
      // of moving to the next number. Rows without a stored video path hold no name.
      if (row.globalKey == globalKey || !row.videoFilePath || row.videoFilePath->isEmpty()) continue;
      // Rows keep the portable, possibly relative form, while candidates are absolute; both are
      // made absolute and cleaned so that equal files compare equal.
      const QString other = QDir::cleanPath(DownloadStorageService::toAbsolutePath(*row.videoFilePath));
      // Another item's video of the same name, or (movies) in the same folder.
      if (withoutExtension(other) == stem || (ownsFolder && QFileInfo(other).path() == QFileInfo(candidate).path())) {
        taken = true;
        break;
      }
    }
    if (!taken) return copy;
  }
}

// Runs the steps in order and turns each outcome into a result. A transfer stopped by a pause,
// cancel or delete, or by the service going away, also returns success: nothing failed, and the
// status written by whoever stopped it is left alone. Parameters are taken by value because the
// coroutine outlives the call that started it.
QCoro::Task<DownloadManagerService::DownloadResult> DownloadManagerService::startDownload(
    QString globalKey, std::shared_ptr<PlexClient> client, DownloadQueueItem queueItem) {
  QPointer<DownloadManagerService> self(this);
  appLogger().i(QStringLiteral("Starting download for %1").arg(globalKey));
  // The token lives for the whole transfer, so a pause, cancel or delete stops any step.
  auto token = std::make_shared<DownloadCancelToken>();
  cancelTokens_.insert(globalKey, token);
  // Removes the token on every way out, exceptions included. The comparison matters when a newer
  // run for the same key has replaced the entry: removing by key alone would leave that run
  // without a token to cancel.
  struct Release {
    QPointer<DownloadManagerService> self;
    QString key;
    std::shared_ptr<DownloadCancelToken> token;
    ~Release() {
      if (self && self->cancelTokens_.value(key) == token) self->cancelTokens_.remove(key);
    }
  } release{self, globalKey, token};
  // Whether the next step may run: nothing cancelled the transfer and its row still says so.
  auto goOn = [&]() { return self && !token->isCancelled() && stillDownloading(globalKey); };

  try {
    // Must come before the first goOn, which answers true only while the stored status is
    // "downloading".
    transitionStatus(globalKey, DownloadStatus::downloading);
    appLogger().d(QStringLiteral("Status updated to downloading"));
    const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(globalKey);
    if (!parsed) throw std::runtime_error(("Invalid globalKey format: " + globalKey).toStdString());
    if (!client) throw std::runtime_error(("No client for server " + parsed->serverId).toStdString());
    const QString serverId = parsed->serverId;

    std::optional<PlexMetadata> metadata = co_await PlexApiCache::instance().getMetadata(serverId, parsed->ratingKey);
    if (!metadata) {
      appLogger().w(QStringLiteral("Metadata cache miss for %1, fetching from API").arg(globalKey));
      metadata = co_await client->getMetadataWithImages(parsed->ratingKey);
    }
    // Asked before the null check, so a transfer stopped during the wait ends quietly instead of
    // being recorded as a failure.
    if (!goOn()) co_return DownloadResult::success;
    if (!metadata) throw std::runtime_error(("Metadata not found for " + globalKey).toStdString());

    PlexVideoPlaybackData playback = co_await client->getVideoPlaybackData(metadata->ratingKey);
    if (!goOn()) co_return DownloadResult::success;
    // A missing URL gets one more request at once; a second miss throws a plain runtime_error,
    // which ends as a permanent failure.
    if (!playback.hasValidVideoUrl()) {
      appLogger().w(QStringLiteral("Video URL null for %1, retrying...").arg(globalKey));
      playback = co_await client->getVideoPlaybackData(metadata->ratingKey);
      if (!goOn()) co_return DownloadResult::success;
      if (!playback.hasValidVideoUrl()) throw std::runtime_error("Could not get video URL");
    }
    const QString videoUrl = *playback.videoUrl;
    const QString extension = getExtensionFromUrl(videoUrl).value_or(QStringLiteral("mp4"));

    // Stays empty for anything but episodes. The same value goes to the video path and later to
    // the subtitles, because the year is part of the show folder's name and a different one would
    // split them across two folders.
    std::optional<qint64> showYear;
    if (metadata->type == QLatin1String("episode")) {
      showYear = co_await cachedYear(serverId, metadata->grandparentRatingKey);
      if (!goOn()) co_return DownloadResult::success;
    }
    appLogger().d(QStringLiteral("Starting video download for %1").arg(globalKey));

    // Kept beyond the path choice so that subtitles get the same " [n]" suffix as their video.
    int copy = 1;
    QString target;
    if (metadata->type == QLatin1String("movie")) {
      copy = freeCopyNumber(
          globalKey, [&](int n) { return storage_.getMovieVideoPath(*metadata, extension, n); }, true);
      target = storage_.getMovieVideoPath(*metadata, extension, copy);
    } else if (metadata->type == QLatin1String("episode")) {
      copy = freeCopyNumber(globalKey,
                            [&](int n) { return storage_.getEpisodeVideoPath(*metadata, extension, showYear, n); },
                            false);
      target = storage_.getEpisodeVideoPath(*metadata, extension, showYear, copy);
    } else {
      // No copy number is needed here: the path is made of the server id and rating key, not of a
      // title two items could share.
      target = storage_.getVideoFilePath(serverId, metadata->ratingKey, extension);
    }
    // Checked on the final path and before any folder is made or byte written, since the path is
    // built from server data.
    if (!storage_.isInsideRoots(target))
      throw DownloadPathError(("Refusing to write outside the download folders: " + target).toStdString());

    co_await downloadFile(token, target, globalKey, videoUrl);
    // Only the service's existence is checked here, not the status: the file is complete, so its
    // path is stored even if a pause came in at the very end.
    if (!self) co_return DownloadResult::success;

    // Stored relative when it lies inside the base folder, otherwise unchanged; freeCopyNumber
    // undoes this when it compares rows.
    const QString stored = DownloadStorageService::toRelativePath(target);
    appLogger().d(QStringLiteral("Video download completed for %1").arg(globalKey));
    ops_.updateVideoFilePath(globalKey, stored);

    if (queueItem.downloadArtwork) {
      if (!goOn()) co_return DownloadResult::success;
      co_await downloadArtwork(globalKey, *metadata, client);
      if (!goOn()) co_return DownloadResult::success;
      co_await downloadChapterThumbnails(globalKey, metadata->serverId.value_or(serverId), metadata->ratingKey, client);
    }
    if (queueItem.downloadSubtitles && playback.mediaInfo) {
      if (!goOn()) co_return DownloadResult::success;
      co_await downloadSubtitles(globalKey, *metadata, *playback.mediaInfo, client, showYear, copy);
    }
    if (!goOn()) co_return DownloadResult::success;

    transitionStatus(globalKey, DownloadStatus::completed);
    ops_.removeFromQueue(globalKey);
    appLogger().i(QStringLiteral("Download completed for %1").arg(globalKey));
    co_return DownloadResult::success;
  } catch (const std::exception& error) {
    if (!self) co_return DownloadResult::success;
    const auto* file = dynamic_cast<const FileDownloadError*>(&error);
    // Either sign is enough: the client's own cancel error, or a cancelled token behind some other
    // error that the stop brought about. No status is written and the queue entry stays untouched.
    if ((file && file->kind() == FileDownloadErrorKind::cancel) || token->isCancelled()) {
      appLogger().d(QStringLiteral("Download cancelled/paused for %1: %2").arg(globalKey, failureText(error)));
      co_return DownloadResult::success;
    }
    // A status the user wrote meanwhile (pause, cancel, delete) stands.
    const bool ours = stillDownloading(globalKey);
    if (isRetriableNetworkError(error)) {
      appLogger().w(QStringLiteral("Download interrupted by network error for %1, will retry on reconnect").arg(globalKey),
                    failureText(error));
      // The item returns to "queued" and its queue entry is kept, which is what allows a later
      // retry; the permanent case below removes the entry.
      if (ours) transitionStatus(globalKey, DownloadStatus::queued);
      co_return DownloadResult::networkError;
    }
    appLogger().e(QStringLiteral("Download failed for %1").arg(globalKey), failureText(error));
    if (ours) {
      transitionStatus(globalKey, DownloadStatus::failed);
      ops_.updateDownloadError(globalKey, failureText(error));
    }
    ops_.removeFromQueue(globalKey);
    co_return DownloadResult::permanentFailure;
  }
}

// Fetches the video and reports progress on the way. The callback refers to this coroutine's
// locals, which stay alive because the download is awaited here; it must not be kept or called
// after that.
QCoro::Task<> DownloadManagerService::downloadFile(std::shared_ptr<DownloadCancelToken> token, QString targetPath,
                                                   QString globalKey, QString url) {
  ensureFolderOf(targetPath);
  qint64 lastBytes = 0;
  qint64 lastTime = clock_->nowMs();
  QPointer<DownloadManagerService> self(this);
  FileDownloadClient::ProgressCallback onProgress = [&](qint64 received, qint64 total) {
    if (!self) return;
    const qint64 now = clock_->nowMs();
    // Time counts from the last report that passed, or from the start for the first one: calls at
    // 200 and 499 ms are dropped, one at 500 ms passes.
    if (now - lastTime < kProgressGateMs) return;
    // Whole seconds, raised to at least 1 so that an interval under a second does not divide by
    // zero. With 6,000,000 new bytes after 2,400 ms this is 2, and the speed 3,000,000 bytes per
    // second.
    const qint64 elapsedSeconds = std::max<qint64>(1, (now - lastTime) / 1000);
    const double speed = double(received - lastBytes) / double(elapsedSeconds);
    lastTime = now;
    lastBytes = received;
    // An unknown total, given as zero or less, shows as 0 percent. Rounding is to the nearest
    // whole number, so 996 of 1000 bytes already shows 100 before the file is finished.
    const int percent = total <= 0 ? 0 : int(std::lround(double(received) / double(total) * 100.0));
    appLogger().d(QStringLiteral("Download progress: %1% (%2/%3 bytes) for %4").arg(percent).arg(received).arg(total).arg(globalKey));
    DownloadProgress event;
    event.globalKey = globalKey;
    event.status = DownloadStatus::downloading;
    event.progress = percent;
    event.speed = speed;
    event.currentFile = kVideo;
    emit progressChanged(event);
    // Caught here so that a failed database write costs one progress update and does not travel
    // through the callback into the running transfer.
    try {
      ops_.updateDownloadProgress(globalKey, percent, received, total);
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Failed to update download progress in DB"), failureText(e));
    }
  };
  co_await http_->download(QUrl(url), targetPath, token, std::move(onProgress));
}

// Fetches up to three pictures one after another. Each one's failure is handled in
// downloadSingleArtwork, so one bad picture does not keep the others back. Without a server id
// nothing is done, as artwork file names depend on it.
QCoro::Task<> DownloadManagerService::downloadArtwork(QString globalKey, PlexMetadata metadata,
                                                      std::shared_ptr<PlexClient> client) {
  if (!metadata.serverId) co_return;
  QPointer<DownloadManagerService> self(this);
  try {
    emitProgress(globalKey, DownloadStatus::downloading, 0, QStringLiteral("artwork"));
    const QList<std::optional<QString>> paths{metadata.thumb, metadata.clearLogo, metadata.art};
    for (const std::optional<QString>& path : paths) {
      if (!path) continue;
      // A pause, cancel or delete meanwhile ends the step without another event. (The item's
      // artwork is shared with its show and season and outlives a deletion: a picture in
      // flight may land.)
      if (!stillDownloading(globalKey)) co_return;
      co_await downloadSingleArtwork(*metadata.serverId, *path, client);
      if (!self) co_return;
    }
    if (!stillDownloading(globalKey)) co_return;
    ops_.updateArtworkPaths(globalKey, metadata.thumb);
    emitProgressWithArtwork(globalKey, metadata.thumb);
    appLogger().d(QStringLiteral("Artwork downloaded for %1").arg(globalKey));
  } catch (const std::exception& e) {
    if (self) appLogger().w(QStringLiteral("Failed to download artwork for %1").arg(globalKey), failureText(e));
  }
}

// Fetches one picture unless its file is already there. The name derives from server id and thumb
// path, so items sharing a picture share the file. Errors are logged and swallowed, so callers
// have to check for a stop themselves after the wait.
QCoro::Task<> DownloadManagerService::downloadSingleArtwork(QString serverId, QString thumbPath,
                                                            std::shared_ptr<PlexClient> client,
                                                            std::shared_ptr<DownloadCancelToken> token) {
  QPointer<DownloadManagerService> self(this);
  try {
    if (storage_.artworkExists(serverId, thumbPath)) {
      appLogger().d(QStringLiteral("Artwork already exists: %1").arg(thumbPath));
      co_return;
    }
    // A missing client takes the same way out as an empty URL: a warning, and no file.
    const QString url = client ? client->getThumbnailUrl(thumbPath) : QString();
    if (url.isEmpty()) {
      appLogger().w(QStringLiteral("Empty thumbnail URL for: %1").arg(thumbPath));
      co_return;
    }
    const QString target = storage_.getArtworkPathFromThumb(serverId, thumbPath);
    ensureFolderOf(target);
    co_await http_->download(QUrl(url), target, token);
    if (self) appLogger().i(QStringLiteral("Downloaded artwork: %1 -> %2").arg(thumbPath, target));
  } catch (const std::exception& e) {
    if (self) appLogger().w(QStringLiteral("Failed to download artwork: %1").arg(thumbPath), failureText(e));
  }
}

QCoro::Task<> DownloadManagerService::downloadChapterThumbnails(QString globalKey, QString serverId,
                                                                QString ratingKey,
                                                                std::shared_ptr<PlexClient> client) {
  QPointer<DownloadManagerService> self(this);
  // A pause, cancel or delete stops the pictures: the one in flight and those not asked for yet,
  // so none is written after the item's rows are gone.
  const std::shared_ptr<DownloadCancelToken> token = cancelTokens_.value(globalKey);
  // Tests the service first, because the status check uses it and it may be gone after a wait.
  const auto stopped = [&] { return !self || (token && token->isCancelled()) || !stillDownloading(globalKey); };
  try {
    if (!client) co_return;
    const PlaybackExtras extras = co_await client->getPlaybackExtras(ratingKey);
    if (stopped()) co_return;
    for (const PlexChapter& chapter : extras.chapters) {
      if (!chapter.thumb || chapter.thumb->isEmpty()) continue;
      co_await downloadSingleArtwork(serverId, *chapter.thumb, client, token);
      if (stopped()) co_return;
    }
    if (!extras.chapters.isEmpty())
      appLogger().d(QStringLiteral("Downloaded %1 chapter thumbnails").arg(extras.chapters.size()));
  } catch (const std::exception& e) {
    if (self) appLogger().w(QStringLiteral("Failed to download chapter thumbnails"), failureText(e));
  }
}

// Fetches the subtitle tracks that have a key, in order. One failure ends the step and leaves the
// remaining tracks out, yet the item still completes. The client must not be null; startDownload
// has checked that. The year and copy number must be those used for the video, or the files land
// under another name.
QCoro::Task<> DownloadManagerService::downloadSubtitles(QString globalKey, PlexMetadata metadata,
                                                        PlexMediaInfo mediaInfo, std::shared_ptr<PlexClient> client,
                                                        std::optional<qint64> showYear, int copyNumber) {
  QPointer<DownloadManagerService> self(this);
  emitProgress(globalKey, DownloadStatus::downloading, 0, QStringLiteral("subtitles"));
  // A pause, cancel or delete stops a subtitle file in flight too.
  const std::shared_ptr<DownloadCancelToken> token = cancelTokens_.value(globalKey);
  try {
    const QString serverId = metadata.serverId.value_or(parseGlobalKey(globalKey).value_or(ParsedGlobalKey{}).serverId);
    const QString kind = metadata.type.toLower();
    for (const PlexSubtitleTrack& track : mediaInfo.subtitleTracks) {
      if (!track.key || track.key->isEmpty()) continue;
      if ((token && token->isCancelled()) || !stillDownloading(globalKey)) co_return;
      // Only a path on this server: the URL must not name another host.
      if (!track.key->startsWith(u'/') || track.key->startsWith(QLatin1String("//")))
        throw std::runtime_error(("Subtitle key is not a server path: " + *track.key).toStdString());
      const QString extension = CodecUtils::getSubtitleExtension(track.codec);
      // The extension is appended to the key to ask for that format: key "/library/streams/12"
      // with "srt" requests "/library/streams/12.srt".
      const QString url = client->config().baseUrl + *track.key + u'.' + extension +
                          QStringLiteral("?X-Plex-Token=") + client->config().token;
      QString target;
      if (kind == QLatin1String("episode"))
        target = storage_.getEpisodeSubtitlePath(metadata, track.id, extension, showYear, copyNumber);
      else if (kind == QLatin1String("movie"))
        target = storage_.getMovieSubtitlePath(metadata, track.id, extension, copyNumber);
      else
        target = storage_.getSubtitlePath(serverId, metadata.ratingKey, track.id, extension);
      if (!storage_.isInsideRoots(target))
        throw DownloadPathError(("Refusing to write outside the download folders: " + target).toStdString());
      ensureFolderOf(target);
      co_await http_->download(QUrl(url), target, token);
      if (!self) co_return;
      appLogger().d(QStringLiteral("Downloaded subtitle %1 for %2").arg(track.id).arg(globalKey));
    }
  } catch (const std::exception& e) {
    if (self) appLogger().w(QStringLiteral("Failed to download subtitles for %1").arg(globalKey), failureText(e));
  }
}
