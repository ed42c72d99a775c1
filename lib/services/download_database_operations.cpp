/*
 * Each operation is one short statement, or two, on the media table or the queue table. Writers
 * fill a companion with just the columns that are to change and pass it on with a key filter, so
 * the columns left unset keep their value. Queue reads join the media row, because the status that
 * decides whether an item may run is stored there and not in the queue. A download therefore needs
 * both rows to be picked up.
 */
#include "services/download_database_operations.h"

#include "database/app_database.h"

namespace {
const QString kByKey = QStringLiteral("global_key = ?");
const QString kQueueByKey = QStringLiteral("media_global_key = ?");
}  // namespace

void DownloadDatabaseOperations::insertDownload(const QString& globalKey,
                                                const std::optional<QString>& grandparentRatingKey,
                                                const std::optional<QString>& parentRatingKey, const QString& ratingKey,
                                                const QString& serverId, DownloadStatus status, const QString& type) {
  // The status is stored as the number of its enum value, so the numeric values are part of the
  // saved data: reordering the enum would change the meaning of rows already written.
  DownloadedMediaCompanion row = DownloadedMediaCompanion::insert(serverId, ratingKey, globalKey, type, qint64(status));
  if (grandparentRatingKey) row.grandparentRatingKey = *grandparentRatingKey;
  if (parentRatingKey) row.parentRatingKey = *parentRatingKey;
  db_.downloadedMedia().insert(row, InsertMode::insertOrReplace);
}

void DownloadDatabaseOperations::addToQueue(const QString& globalKey) {
  // The time breaks ties between equal priorities. Adding a key again replaces its row, so it
  // moves behind its equals: of two items added at 1000 and 2000, the first one re-added at 3000
  // now runs second.
  DownloadQueueCompanion row = DownloadQueueCompanion::insert(globalKey, db_.nowMs());
  row.priority = qint64(0);
  row.downloadSubtitles = true;
  row.downloadArtwork = true;
  db_.downloadQueue().insert(row, InsertMode::insertOrReplace);
}

void DownloadDatabaseOperations::removeFromQueue(const QString& globalKey) {
  db_.downloadQueue().deleteWhere(kQueueByKey, {globalKey});
}

QList<DownloadQueueItem> DownloadDatabaseOperations::getQueueInOrder() {
  // The inner join drops queue rows that have no media row. Paused is the one status filtered out,
  // so an item with another status stays in the list until its queue row is removed.
  return db_.downloadQueue().select(
      QStringLiteral("INNER JOIN downloaded_media ON downloaded_media.global_key = download_queue.media_global_key "
                     "WHERE downloaded_media.status != ? "
                     "ORDER BY download_queue.priority DESC, download_queue.added_at ASC"),
      {qint64(DownloadStatus::paused)});
}

std::optional<DownloadQueueItem> DownloadDatabaseOperations::getNextQueueItem() {
  // Filter and order must stay the same as in getQueueInOrder. The connectivity listener asks here
  // whether anything waits, while the worker chooses from the full list.
  return db_.downloadQueue().selectFirst(
      QStringLiteral("INNER JOIN downloaded_media ON downloaded_media.global_key = download_queue.media_global_key "
                     "WHERE downloaded_media.status != ? "
                     "ORDER BY download_queue.priority DESC, download_queue.added_at ASC LIMIT 1"),
      {qint64(DownloadStatus::paused)});
}

void DownloadDatabaseOperations::updateDownloadStatus(const QString& globalKey, DownloadStatus status) {
  DownloadedMediaCompanion change;
  change.status = qint64(status);
  db_.downloadedMedia().update(change, kByKey, {globalKey});
}

void DownloadDatabaseOperations::updateDownloadProgress(const QString& globalKey, int progress,
                                                        qint64 downloadedBytes, qint64 totalBytes) {
  DownloadedMediaCompanion change;
  change.progress = qint64(progress);
  change.downloadedBytes = downloadedBytes;
  change.totalBytes = totalBytes;
  db_.downloadedMedia().update(change, kByKey, {globalKey});
}

void DownloadDatabaseOperations::updateVideoFilePath(const QString& globalKey, const QString& path) {
  DownloadedMediaCompanion change;
  change.videoFilePath = path;
  change.downloadedAt = db_.nowMs();
  db_.downloadedMedia().update(change, kByKey, {globalKey});
}

void DownloadDatabaseOperations::updateArtworkPaths(const QString& globalKey, const std::optional<QString>& thumbPath) {
  DownloadedMediaCompanion change;
  change.thumbPath = thumbPath;  // absent: null
  db_.downloadedMedia().update(change, kByKey, {globalKey});
}

void DownloadDatabaseOperations::updateDownloadError(const QString& globalKey, const QString& errorMessage) {
  const std::optional<DownloadedMediaItem> row = getDownloadedMedia(globalKey);
  DownloadedMediaCompanion change;
  change.errorMessage = errorMessage;
  // The count is read first and written back one higher: 2 becomes 3. Without a row it would be 1,
  // but the update then matches nothing.
  change.retryCount = (row ? row->retryCount : 0) + 1;
  db_.downloadedMedia().update(change, kByKey, {globalKey});
}

void DownloadDatabaseOperations::clearDownloadError(const QString& globalKey) {
  DownloadedMediaCompanion change;
  // Assigning nullopt writes null. Leaving the field unset would keep the old text.
  change.errorMessage = std::nullopt;
  change.retryCount = qint64(0);
  db_.downloadedMedia().update(change, kByKey, {globalKey});
}

std::optional<DownloadedMediaItem> DownloadDatabaseOperations::getDownloadedMedia(const QString& globalKey) {
  return db_.downloadedMedia().selectFirst(QStringLiteral("WHERE global_key = ? LIMIT 1"), {globalKey});
}

QList<DownloadedMediaItem> DownloadDatabaseOperations::getAllDownloads() { return db_.downloadedMedia().select(); }

void DownloadDatabaseOperations::deleteDownload(const QString& globalKey) {
  db_.downloadedMedia().deleteWhere(kByKey, {globalKey});
  db_.downloadQueue().deleteWhere(kQueueByKey, {globalKey});
}

QList<DownloadedMediaItem> DownloadDatabaseOperations::getEpisodesBySeason(const QString& parentRatingKey) {
  return db_.downloadedMedia().select(QStringLiteral("WHERE parent_rating_key = ?"), {parentRatingKey});
}

QList<DownloadedMediaItem> DownloadDatabaseOperations::getEpisodesByShow(const QString& grandparentRatingKey) {
  return db_.downloadedMedia().select(QStringLiteral("WHERE grandparent_rating_key = ?"), {grandparentRatingKey});
}
