#pragma once
// What the item pages and the item menu ask of the download and offline-watch holders, in one
// place: whether an item is downloaded and how far, queueing and deleting downloads, the
// downloaded episodes of a show and offline watch marks. It works over the holders as they
// stand: queueing writes the stored download rows (queued, with the item's record kept for
// offline use) for the transfer worker to pick up, deleting removes rows, files and kept
// records, marks go to the offline watch queue. Tests put their own in place with setInstance.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <stdexcept>

#include "models/download_models.h"
#include "models/plex_metadata.h"

class AppDatabase;
class DownloadProvider;
class OfflineWatchSyncService;
class PlexClient;

// Downloads are blocked on a metered (cellular) connection.
class CellularDownloadBlockedException : public std::runtime_error {
 public:
  CellularDownloadBlockedException() : std::runtime_error("Downloads are blocked on cellular data") {}
};

class ItemDownloads : public QObject {
  Q_OBJECT
 public:
  // Works over the application root's holders.
  explicit ItemDownloads(QObject* parent = nullptr);
  ~ItemDownloads() override;
  static ItemDownloads& instance();
  // Null restores the root's instance; the caller keeps ownership of `downloads`.
  static void setInstance(ItemDownloads* downloads);

  virtual bool isDownloaded(const QString& globalKey) const;
  virtual std::optional<DownloadProgress> progress(const QString& globalKey) const;
  virtual bool isQueueing(const QString& globalKey) const;
  // The number of items queued (the episodes of a show or season). Fails with
  // CellularDownloadBlockedException when downloads are held to Wi-Fi and only mobile data is
  // there, and for kinds that cannot be downloaded.
  virtual QCoro::Task<int> queueDownload(PlexMetadata item, std::shared_ptr<PlexClient> client);
  // A show's or season's episodes not stored yet; the number queued.
  virtual QCoro::Task<int> queueMissingEpisodes(PlexMetadata item, std::shared_ptr<PlexClient> client);
  // A paused download goes back to the queue; any other status is left alone.
  virtual QCoro::Task<> resumeDownload(QString globalKey, std::shared_ptr<PlexClient> client);
  virtual QCoro::Task<> deleteDownload(QString globalKey);
  virtual std::optional<DeletionProgress> deletionProgress(const QString& globalKey) const;
  virtual QList<PlexMetadata> downloadedEpisodesForShow(const QString& showRatingKey) const;
  // The downloaded copy of a server artwork path, empty when there is none.
  virtual QString artworkLocalPath(const QString& serverId, const QString& path) const;
  // Queues a watch mark for the next sync and announces it.
  virtual QCoro::Task<> markWatchedOffline(QString ratingKey, QString serverId, bool watched);
  virtual QCoro::Task<std::optional<PlexMetadata>> nextUnwatchedEpisode(QString showRatingKey);

 signals:
  // Any download state changed.
  void changed();

 private:
  struct Holders {
    DownloadProvider* downloads = nullptr;
    AppDatabase* database = nullptr;
    OfflineWatchSyncService* watchSync = nullptr;
  };
  Holders holders() const;
  // The stored rows a key stands for: its own, or the episodes of a show or season.
  QList<struct DownloadedMediaItem> rowsFor(const QString& globalKey) const;
  // Reads the kept records of stored downloads not yet known here.
  QCoro::Task<> loadRecords();
  QCoro::Task<bool> cellularBlocked() const;
  QCoro::Task<QList<PlexMetadata>> episodesToQueue(PlexMetadata item, std::shared_ptr<PlexClient> client);
  // Queues the item's episodes (or the item); the number of all of them, or of the new ones.
  QCoro::Task<int> queue(PlexMetadata item, std::shared_ptr<PlexClient> client, bool missingOnly);

  QSet<QString> queueing_;
  QHash<QString, DeletionProgress> deletions_;
  QHash<QString, PlexMetadata> records_;  // by global key
  QSet<QString> recordsLoading_;
};

// QML singleton ItemDownloads: the deletion progress of a download for the progress dialog.
class ItemDownloadsView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ItemDownloads)
  QML_SINGLETON
 public:
  explicit ItemDownloadsView(QObject* parent = nullptr);
  // {title, current, total} of the deletion, or an empty map while there is none.
  Q_INVOKABLE QVariantMap deletionProgress(const QString& globalKey) const;
 signals:
  void changed();
};
