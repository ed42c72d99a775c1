#pragma once
// What the item pages, the item menu and the downloads screen ask of the download and
// offline-watch holders, in one place: whether an item is downloaded and how far, queueing,
// pausing, resuming, retrying, cancelling and deleting downloads, the downloaded episodes of a
// show and offline watch marks. Each call goes to the application root's DownloadProvider or
// OfflineWatchProvider. Tests put their own in place with setInstance.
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
#include "providers/download_provider.h"  // CellularDownloadBlockedException

class PlexClient;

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
  // A failed download goes back to the queue; a queued or running one is paused; any one is
  // cancelled (its row, record and files stay). Other statuses are left alone.
  virtual QCoro::Task<> retryDownload(QString globalKey, std::shared_ptr<PlexClient> client);
  virtual QCoro::Task<> pauseDownload(QString globalKey);
  virtual QCoro::Task<> cancelDownload(QString globalKey);
  virtual QCoro::Task<> deleteDownload(QString globalKey);
  virtual std::optional<DeletionProgress> deletionProgress(const QString& globalKey) const;
  virtual QList<PlexMetadata> downloadedEpisodesForShow(const QString& showRatingKey) const;
  // The downloaded copy of a server artwork path, empty when there is none.
  virtual QString artworkLocalPath(const QString& serverId, const QString& path) const;
  // Queues a watch mark for the next sync and announces it.
  virtual QCoro::Task<> markWatchedOffline(QString ratingKey, QString serverId, bool watched);
  virtual QCoro::Task<std::optional<PlexMetadata>> nextUnwatchedEpisode(QString showRatingKey);
  // The pending offline watch state of each item (by global key) that has one; none before
  // the offline watch holder exists.
  virtual QHash<QString, bool> localWatchStates(const QList<PlexMetadata>& items) const;
  // The items as their pending offline marks leave them (an offline page shows a mark at once).
  QList<PlexMetadata> withLocalWatchStates(QList<PlexMetadata> items) const;

 signals:
  // Any download state or offline watch mark changed.
  void changed();

 private:
  DownloadProvider* provider() const;
};

// What the deletion dialog shows of one deletion: title, current, total, the translated line
// (text), the English line when it differs (englishText, else empty), fraction (0..1), percent
// and the current operation (empty without one).
QVariantMap deletionProgressView(const DeletionProgress& progress);

// QML singleton ItemDownloads: the deletion progress of a download for the progress dialog.
class ItemDownloadsView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ItemDownloads)
  QML_SINGLETON
 public:
  explicit ItemDownloadsView(QObject* parent = nullptr);
  // deletionProgressView of the deletion, or an empty map while there is none.
  Q_INVOKABLE QVariantMap deletionProgress(const QString& globalKey) const;
 signals:
  void changed();
};
