#pragma once
// Watched and unwatched marks made offline, and the next downloaded episode of a show to play.
// Marks go to the offline watch queue and are announced on the watch-state notifier (with the
// item's parents when its record is held) so open pages update at once. An episode's watch
// state is its pending local action when there is one, else the server's state in the held
// record. Notifies whenever the offline watch sync does, and after each mark.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "models/plex_metadata.h"

class DownloadProvider;
class OfflineWatchSyncService;

class OfflineWatchProvider : public QObject {
  Q_OBJECT
 public:
  // Throws std::logic_error when the API response cache does not exist yet.
  OfflineWatchProvider(DownloadProvider& downloads, OfflineWatchSyncService& syncService, QObject* parent = nullptr);

  DownloadProvider& downloads() const { return downloads_; }

  // Queue the mark, then announce it; a failed write is raised and announces nothing.
  QCoro::Task<> markAsWatched(QString ratingKey, QString serverId);
  QCoro::Task<> markAsUnwatched(QString ratingKey, QString serverId);
  // The first unwatched completed download of the show by season and episode number (absent
  // numbers count as 0); the first one when all are watched; nothing without downloads.
  QCoro::Task<std::optional<PlexMetadata>> getNextUnwatchedEpisode(QString showRatingKey);
  // The pending local watch state of each item (by global key) that has one: a mark, or a
  // local progress (watched from 90 %). Items without one are left out.
  QHash<QString, bool> localWatchStates(const QList<PlexMetadata>& items) const;
  // The item as a pending local state leaves it: watched or not, whatever the server said.
  static PlexMetadata withLocalWatchState(PlexMetadata item, bool watched);

 signals:
  void changed();

 private:
  QCoro::Task<> mark(QString ratingKey, QString serverId, bool watched);
  // Watch state per episode, in the order given.
  QList<bool> resolveEpisodeWatchStatuses_(const QList<PlexMetadata>& episodes);

  DownloadProvider& downloads_;
  OfflineWatchSyncService& sync_;
};
