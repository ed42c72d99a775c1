#pragma once
// What the item pages and the item menu ask of the download and offline-watch holders, in one
// place: whether an item is downloaded and how far, queueing and deleting downloads, the
// downloaded episodes of a show and offline watch marks. The root's instance works over the
// download holder as it stands; operations it cannot do yet fail with a readable message.
// Tests put their own in place with setInstance.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <stdexcept>

#include "models/download_models.h"
#include "models/plex_metadata.h"

class PlexClient;

// Downloads are blocked on a metered (cellular) connection.
class CellularDownloadBlockedException : public std::runtime_error {
 public:
  CellularDownloadBlockedException() : std::runtime_error("Downloads are blocked on cellular data") {}
};

class ItemDownloads : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  static ItemDownloads& instance();
  // Null restores the root's instance; the caller keeps ownership of `downloads`.
  static void setInstance(ItemDownloads* downloads);

  virtual bool isDownloaded(const QString& globalKey) const;
  virtual std::optional<DownloadProgress> progress(const QString& globalKey) const;
  virtual bool isQueueing(const QString& globalKey) const;
  // The number of items queued (the episodes of a show or season).
  virtual QCoro::Task<int> queueDownload(PlexMetadata item, std::shared_ptr<PlexClient> client);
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
