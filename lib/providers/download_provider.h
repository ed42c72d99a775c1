#pragma once
// Download state for the views: the progress of every download record by global key (kept
// current from the manager's progress and deletion reports), the cached records of downloaded
// items and of the shows and seasons they belong to, each item's artwork, and the combined
// progress of a season or show. Creating it starts the start-up repair and the first load;
// initialization() completes when that load ends, whether or not it succeeded.
#include "models/download_models.h"
#include "models/plex_metadata.h"
#include "utils/ordered_map.h"
#include "utils/shared_completion.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QCoro/QCoroTask>
#include <optional>

#include <memory>
#include <stdexcept>

class DownloadManagerService;
struct DownloadedMediaItem;
class DownloadStorageService;
class PlexClient;
class PreferencesStore;

// Downloads are held to Wi-Fi and ethernet and only mobile data is there.
class CellularDownloadBlockedException : public std::runtime_error {
 public:
  CellularDownloadBlockedException() : std::runtime_error("Downloads are disabled on cellular data") {}
};

// The server thumb path of a download's artwork; with the server id it names the local file.
struct DownloadedArtwork {
  std::optional<QString> thumbPath;
  // The local artwork file, or nothing without a thumb path.
  std::optional<QString> getLocalPath(const DownloadStorageService& storage, const QString& serverId) const;
};

class DownloadProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  // Preference key prefix of a show's or season's total number of episodes.
  static inline const QString kEpisodeCountPrefix = QStringLiteral("episode_count_");

  // `preferences` null means the application's store.
  explicit DownloadProvider(DownloadManagerService& manager, QObject* parent = nullptr,
                            PreferencesStore* preferences = nullptr);

  // Completes when the first load has ended.
  QFuture<void> initialization() const { return load_.future(); }
  bool isLoaded() const { return load_.isCompleted(); }
  int count() const { return int(progress_.size()); }

  // --- Reads
  const OrderedMap<DownloadProgress>& downloads() const { return progress_; }
  const OrderedMap<PlexMetadata>& metadata() const { return metadata_; }
  QList<PlexMetadata> downloadedMovies() const;
  QList<PlexMetadata> downloadedShows() const;
  QList<PlexMetadata> getDownloadedEpisodesForShow(const QString& showRatingKey) const;
  std::optional<PlexMetadata> getMetadata(const QString& globalKey) const;
  // The item's own progress, or the combined progress of a show or season.
  std::optional<DownloadProgress> getProgress(const QString& globalKey) const;
  std::optional<DownloadProgress> getAggregateProgressForShow(const QString& serverId,
                                                              const QString& showRatingKey) const;
  std::optional<DownloadProgress> getAggregateProgressForSeason(const QString& serverId,
                                                                const QString& seasonRatingKey) const;
  bool isDownloaded(const QString& globalKey) const;
  bool isQueueing(const QString& globalKey) const { return queueing_.contains(globalKey); }
  std::optional<DeletionProgress> getDeletionProgress(const QString& globalKey) const;
  std::optional<DownloadedArtwork> getArtworkPaths(const QString& globalKey) const;
  std::optional<QString> getArtworkLocalPath(const QString& serverId, const std::optional<QString>& thumbPath) const;
  // The stored total number of episodes of a show or season.
  std::optional<int> totalEpisodeCount(const QString& globalKey) const;

  // Re-reads every held record from the API cache; notifies when one was replaced. Raises when
  // the cache does not exist.
  QCoro::Task<> refreshMetadataFromCache();

  // --- Actions (each checks the download's status first; a request that does not fit does
  // nothing). Failures of the manager reach the caller.
  QCoro::Task<> pauseDownload(QString globalKey);
  QCoro::Task<> resumeDownload(QString globalKey, std::shared_ptr<PlexClient> client);
  QCoro::Task<> retryDownload(QString globalKey, std::shared_ptr<PlexClient> client);
  // The download stops and keeps its record, so the list still shows it (with its Delete).
  QCoro::Task<> cancelDownload(QString globalKey);
  // Deletes a movie, episode, season or show with its files; a failure is raised after the
  // key's deletion progress was dropped.
  QCoro::Task<> deleteDownload(QString globalKey);

  // --- Queueing
  // A movie or episode (1), a season (its episodes handed on) or a show (the sum over its
  // seasons). Raises CellularDownloadBlockedException before anything happens when the Wi-Fi-only
  // rule forbids downloading, and "Cannot download <kind>" for other kinds.
  QCoro::Task<int> queueDownload(PlexMetadata item, std::shared_ptr<PlexClient> client);
  // The episodes of a show or season that are not completed, downloading or queued.
  QCoro::Task<int> queueMissingEpisodes(PlexMetadata item, std::shared_ptr<PlexClient> client);

 signals:
  void changed();

 protected:
  // The combined progress of the episodes whose season (or show) has `ratingKey`; `key` is the
  // global key of that season or show.
  std::optional<DownloadProgress> aggregate(const QString& key, const QString& ratingKey, bool forShow) const;
  void onProgress(const DownloadProgress& progress);
  void onDeletionProgress(const DeletionProgress& progress);

  QCoro::Task<> loadDownloads_();
  QCoro::Task<> queueSingle_(PlexMetadata item, std::shared_ptr<PlexClient> client);
  QCoro::Task<int> queueSeason_(PlexMetadata season, std::shared_ptr<PlexClient> client);
  QCoro::Task<int> queueShow_(PlexMetadata show, std::shared_ptr<PlexClient> client);
  QCoro::Task<> storeParents_(PlexMetadata episode, std::shared_ptr<PlexClient> client);
  QCoro::Task<int> queueMissingInSeason_(PlexMetadata season, std::shared_ptr<PlexClient> client);
  void storeEpisodeCount_(const QString& key, const PlexMetadata& item);
  bool hasStatus_(const QString& globalKey, const QList<DownloadStatus>& statuses) const;
  // Takes the stored rows: their progress and artwork, and their records (with an episode's show
  // and season) from the API cache when not held yet.
  QCoro::Task<> readRows_(QList<DownloadedMediaItem> rows);
  void loadEpisodeCounts_();
  // The global keys whose stored episode count goes with the deletion of `globalKey`: its own
  // and, for a show, those of its seasons.
  QStringList episodeCountKeysOf_(const QString& globalKey) const;
  PreferencesStore& preferences() const;

  DownloadManagerService& manager_;
  PreferencesStore* preferences_;
  OrderedMap<DownloadProgress> progress_;
  OrderedMap<PlexMetadata> metadata_;
  QHash<QString, DownloadedArtwork> artwork_;
  QSet<QString> queueing_;
  QHash<QString, DeletionProgress> deletions_;
  QHash<QString, int> episodeCounts_;
  SharedCompletion load_;
};
