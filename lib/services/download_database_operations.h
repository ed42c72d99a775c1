#pragma once
// The one set of queries through which the download manager reads and writes the two download
// tables (downloaded_media and download_queue). Every row is found by the item's global key.
// Statements run synchronously on the calling thread; a database error is thrown to the caller
// (DatabaseError). Updates and deletes that find no row change nothing.
#include "database/database_rows.h"
#include "models/download_models.h"

#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

class DownloadDatabaseOperations {
 public:
  explicit DownloadDatabaseOperations(AppDatabase& database) : db_(database) {}

  // Writes the row of the key afresh (insert or replace): every column not given takes its
  // default, so error, retry count, paths and progress start over.
  void insertDownload(const QString& globalKey, const std::optional<QString>& grandparentRatingKey,
                      const std::optional<QString>& parentRatingKey, const QString& ratingKey,
                      const QString& serverId, DownloadStatus status, const QString& type);
  // The queue row of the key (insert or replace): priority 0, added now, both step flags set.
  void addToQueue(const QString& globalKey);
  void removeFromQueue(const QString& globalKey);
  // The queue row to transfer next: joined with its media row, not paused, by priority
  // (higher first) then added_at (older first); nothing when the queue holds no such row.
  std::optional<DownloadQueueItem> getNextQueueItem();
  // Every such queue row, in the same order.
  QList<DownloadQueueItem> getQueueInOrder();
  void updateDownloadStatus(const QString& globalKey, DownloadStatus status);
  // A total of -1 means the server announced none.
  void updateDownloadProgress(const QString& globalKey, int progress, qint64 downloadedBytes, qint64 totalBytes);
  // Also sets downloaded_at to now.
  void updateVideoFilePath(const QString& globalKey, const QString& path);
  // An absent thumb path empties the column.
  void updateArtworkPaths(const QString& globalKey, const std::optional<QString>& thumbPath);
  // Stores the text and raises the retry count by one.
  void updateDownloadError(const QString& globalKey, const QString& errorMessage);
  // Empties the error text and sets the retry count to 0.
  void clearDownloadError(const QString& globalKey);
  std::optional<DownloadedMediaItem> getDownloadedMedia(const QString& globalKey);
  QList<DownloadedMediaItem> getAllDownloads();
  // Deletes the media row, then the queue row.
  void deleteDownload(const QString& globalKey);
  // Rows of any server whose season (show) rating key is the argument; callers that work on
  // one server filter by server id.
  QList<DownloadedMediaItem> getEpisodesBySeason(const QString& parentRatingKey);
  QList<DownloadedMediaItem> getEpisodesByShow(const QString& grandparentRatingKey);

 private:
  AppDatabase& db_;
};
