#pragma once
// The download queue: records what to download, runs one transfer at a time in queue order
// over the SQLite queue, moves every item through the states of DownloadStatus and reports each
// change (progressChanged) and each step of a deletion (deletionProgressChanged). After a
// restart it repairs what an interrupted run left behind. Made once by the application root;
// needs the API response cache to exist.
//
// Transfers stream into a ".part" file beside the target (FileDownloadClient); every step of a
// transfer (video, artwork, chapter pictures, subtitles) first re-reads the item's stored
// status, so a pause, cancel or delete stops it at the next step. Every item is fetched through
// a client of its own server, kept per server from the latest call that handed one over. Time
// (the 500 ms progress gate, the 5 s wait after a network error, speed) runs on the clock, and
// connectivity comes from the ConnectivityMonitor, both replaceable for tests.
#include "database/database_rows.h"
#include "models/download_models.h"
#include "models/plex_metadata.h"
#include "services/download_database_operations.h"
#include "utils/global_key.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class Clock;
class ConnectivityMonitor;
class DownloadCancelToken;
class DownloadStorageService;
class FileDownloadClient;
class PlexClient;
class SettingsService;
struct PlexMediaInfo;

class DownloadManagerService : public QObject {
  Q_OBJECT
 public:
  // The outcome of one transfer attempt.
  enum class DownloadResult { success, networkError, permanentFailure };

  // The preferences key of the one-off normalisation of stored paths.
  static inline const QString kPathsNormalizedVersionKey = QStringLiteral("download_paths_normalized_version");

  // Throws std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.")
  // when the cache does not exist. Starts no work.
  DownloadManagerService(AppDatabase& database, DownloadStorageService& storage, QObject* parent = nullptr);
  ~DownloadManagerService() override;

  AppDatabase& database() const { return database_; }
  DownloadStorageService& storage() const { return storage_; }
  DownloadDatabaseOperations& operations() { return ops_; }

  // Replaceable parts (tests): the clock (system by default), the connectivity (the process's
  // monitor by default) and the settings (the storage service's by default).
  void setClock(Clock* clock);
  void setConnectivity(ConnectivityMonitor* connectivity);
  void setSettings(SettingsService* settings);
  // A transfer that receives nothing this long is a network error (60 s by default).
  void setInactivityTimeout(std::chrono::milliseconds timeout);

  // Adds a movie or episode (its server id set) to the queue and starts the worker with
  // `client`; completes when it is queued. An item downloading or completed is left alone.
  QCoro::Task<> queueDownload(std::shared_ptr<PlexClient> client, PlexMetadata metadata);
  QCoro::Task<> pauseDownload(QString globalKey);
  QCoro::Task<> cancelDownload(QString globalKey);
  // Queue the item again (at the end) and start the worker with `client`.
  QCoro::Task<> resumeDownload(QString globalKey, std::shared_ptr<PlexClient> client);
  QCoro::Task<> retryDownload(QString globalKey, std::shared_ptr<PlexClient> client);
  // Removes a movie, episode, season or show: its transfer, the files it owns, the folders
  // left empty, its cached answers and its rows. Completes when the rows are gone.
  QCoro::Task<> deleteDownload(QString globalKey);

  QList<DownloadedMediaItem> getAllDownloads();
  std::optional<DownloadedMediaItem> getDownloadedMedia(const QString& globalKey);

  // Start-up repair; the number of rows it moved out of `downloading`. Never throws.
  int recoverInterruptedDownloads();

  // Keeps a show's or season's metadata in the API cache, pinned for offline use.
  QCoro::Task<> saveMetadata(PlexMetadata metadata);
  // The thumb, clear logo and background art of an item, each fetched only when absent.
  QCoro::Task<> downloadArtworkForMetadata(PlexMetadata metadata, std::shared_ptr<PlexClient> client);

  // Whether the Wi-Fi-only rule forbids downloading now: the setting is on and the only
  // connection is mobile data. Null arguments take the process's settings and monitor.
  static QCoro::Task<bool> shouldBlockDownloadOnCellular(ConnectivityMonitor* connectivity = nullptr,
                                                         SettingsService* settings = nullptr);

  // Whether the worker loop runs.
  bool isProcessing() const { return isProcessing_; }

 signals:
  void progressChanged(const DownloadProgress& progress);
  void deletionProgressChanged(const DeletionProgress& progress);

 private:
  struct Transfer;
  QCoro::Task<> processQueue(std::shared_ptr<PlexClient> client);
  QCoro::Task<bool> shouldBlockDownload();
  void setupConnectivityListener();
  void rememberClient(const std::shared_ptr<PlexClient>& client);
  std::shared_ptr<PlexClient> clientForServer(const QString& serverId) const;
  void transitionStatus(const QString& globalKey, DownloadStatus status);
  void emitProgress(const QString& globalKey, DownloadStatus status, int progress,
                    std::optional<QString> currentFile = std::nullopt);
  void emitProgressWithArtwork(const QString& globalKey, const std::optional<QString>& thumbPath);
  QCoro::Task<> cacheMetadataForOffline(QString serverId, QString ratingKey, PlexMetadata metadata);
  // The year of an item's cached record (a show's), or nothing.
  static QCoro::Task<std::optional<qint64>> cachedYear(QString serverId, std::optional<QString> ratingKey);
  // Whether the item's stored status still lets its transfer go on (downloading).
  bool stillDownloading(const QString& globalKey);

  // Transfer of one item (definitions in download_transfer.cpp).
  QCoro::Task<DownloadResult> startDownload(QString globalKey, std::shared_ptr<PlexClient> client,
                                            DownloadQueueItem queueItem);
  QCoro::Task<> downloadFile(std::shared_ptr<DownloadCancelToken> token, QString targetPath, QString globalKey,
                             QString url);
  static std::optional<QString> getExtensionFromUrl(const QString& url);
  QCoro::Task<> downloadArtwork(QString globalKey, PlexMetadata metadata, std::shared_ptr<PlexClient> client);
  // `token` (a transfer's) stops the picture in flight.
  QCoro::Task<> downloadSingleArtwork(QString serverId, QString thumbPath, std::shared_ptr<PlexClient> client,
                                      std::shared_ptr<DownloadCancelToken> token = {});
  QCoro::Task<> downloadChapterThumbnails(QString globalKey, QString serverId, QString ratingKey,
                                          std::shared_ptr<PlexClient> client);
  QCoro::Task<> downloadSubtitles(QString globalKey, PlexMetadata metadata, PlexMediaInfo mediaInfo,
                                  std::shared_ptr<PlexClient> client, std::optional<qint64> showYear,
                                  int copyNumber);
  // The first copy number whose video path no other row owns (nor, when `ownsFolder`, its
  // folder): two items of the same name never share files.
  int freeCopyNumber(const QString& globalKey, const std::function<QString(int)>& videoPathFor, bool ownsFolder);
  static bool isRetriableNetworkError(const std::exception& error);

  // Deletion (definitions in download_deletion.cpp).
  QCoro::Task<int> getTotalItemsToDelete(PlexMetadata metadata);
  void emitDeletionProgress(const DeletionProgress& progress);
  QCoro::Task<> deleteMediaFilesWithMetadata(QString serverId, QString ratingKey, QString globalKey);
  QCoro::Task<> deleteMovieFiles(PlexMetadata metadata, QString serverId, QString globalKey);
  QCoro::Task<> deleteEpisodeFiles(PlexMetadata metadata, QString serverId, QString globalKey);
  QCoro::Task<> deleteSeasonFiles(PlexMetadata metadata, QString serverId);
  QCoro::Task<> deleteShowFiles(PlexMetadata metadata, QString serverId);
  QCoro::Task<> deleteEpisodesInCollection(QList<DownloadedMediaItem> rows, QString parentRatingKey, QString title,
                                           QString serverId);
  void deleteByFilePath(const DownloadedMediaItem& row);
  QCoro::Task<> deleteChapterThumbnails(QString serverId, QString ratingKey);
  QCoro::Task<QStringList> getChapterThumbPaths(QString serverId, QString ratingKey);
  QCoro::Task<bool> isChapterThumbnailInUse(QString serverId, QString thumbPath, QString ratingKey);
  std::optional<QString> findFileWithAnyExtension(const QString& base);
  bool deleteFileIfExists(const QString& file, const QString& label);
  // Deletes a folder with its content when it is inside the roots, not protected and holds
  // no file another row owns; whether it was deleted.
  bool deleteFolderIfOwned(const QString& folder, const QString& ownerKey);
  void cleanupEmptyDirectories(const PlexMetadata& episode, std::optional<qint64> showYear);
  // Removes `folder` when empty, then each parent left empty, up to a root or family folder.
  void removeEmptyFoldersUpFrom(QString folder);
  void cleanupShowDirectory(const PlexMetadata& item, std::optional<qint64> showYear);
  bool isSeasonArtworkInUse(const PlexMetadata& episode);
  bool isShowArtworkInUse(const PlexMetadata& item);
  // Whether a row other than `exceptKey` stores a video path equal to or inside `path`.
  bool ownedByOtherRow(const QString& path, const QString& exceptKey);
  // The downloads roots the stored files of the key (and of a season's or show's episodes) lie
  // under.
  QStringList deletionRootsOf(const QString& globalKey, const std::optional<ParsedGlobalKey>& parsed);
  // Cancels the running transfer of the key, if any.
  void cancelTransfer(const QString& globalKey, const QString& reason);

  AppDatabase& database_;
  DownloadStorageService& storage_;
  DownloadDatabaseOperations ops_;
  Clock* clock_;
  ConnectivityMonitor* connectivity_ = nullptr;
  SettingsService* settings_ = nullptr;
  FileDownloadClient* http_;
  QHash<QString, std::shared_ptr<DownloadCancelToken>> cancelTokens_;
  QHash<QString, std::shared_ptr<PlexClient>> clients_;  // by server id
  // Roots of the deletions running now (counted: deletions may overlap).
  QHash<QString, int> deletionRoots_;
  // The artwork folder beside each root of the deletions running now.
  QStringList deletionArtworkFolders() const;
  // Those roots and their artwork folders: where a deletion may remove files beyond the
  // current folders.
  QStringList deletionFolders() const;
  std::shared_ptr<PlexClient> lastClient_;
  bool isProcessing_ = false;
  QMetaObject::Connection connectivitySubscription_;
};
