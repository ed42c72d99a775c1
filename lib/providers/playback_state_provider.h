#pragma once
// Play-queue navigation state: whether playback runs from a server play queue (a collection,
// a playlist, a shuffled show or an episode's sequential show queue), which queue, and the
// window of its items loaded so far. Answers which item comes after and before the one now
// playing, loading further windows from the server as needed. Starts outside play-queue mode.
#include "models/play_queue_response.h"
#include "models/plex_metadata.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

class PlexClient;

enum class PlaybackMode { playQueue };

class PlaybackStateProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isQueueActive READ isQueueActive NOTIFY changed)
  Q_PROPERTY(bool isShuffleActive READ isShuffleActive NOTIFY changed)
  Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)

 public:
  // A lookup loads at most this many windows before it gives up (a server that keeps
  // answering windows that never hold the wanted item must not keep it going).
  static constexpr int kMaxWindowLoads = 8;

  using QObject::QObject;

  std::optional<qint64> playQueueId() const { return playQueueId_; }
  int totalCount() const { return totalCount_; }
  bool isShuffleActive() const { return isShuffleActive_; }
  std::optional<qint64> currentPlayQueueItemId() const { return currentPlayQueueItemId_; }
  const QList<PlexMetadata>& loadedItems() const { return loadedItems_; }
  std::optional<QString> contextRatingKey() const { return contextRatingKey_; }
  std::optional<PlaybackMode> playbackMode() const { return playbackMode_; }
  bool isPlayQueueMode() const { return playbackMode_ == PlaybackMode::playQueue; }
  // In play-queue mode with a queue.
  bool isQueueActive() const { return playQueueId_.has_value() && isPlayQueueMode(); }
  int itemCount() const { return totalCount_; }

  // The client further windows are loaded with; not owned.
  PlexClient* client() const;
  void setClient(PlexClient* client);

  // Enters play-queue mode with the queue of `response`.
  QCoro::Task<> setPlaybackFromPlayQueue(PlayQueueResponse response, std::optional<QString> contextRatingKey);
  // Records the item now playing: only in play-queue mode and for an item of a queue.
  void setCurrentItem(const PlexMetadata& item);
  // Leaves play-queue mode (logout, profile switch, an item started outside a queue).
  void clearShuffle();

  // The item after / before the current one, or nothing. Never fails.
  QCoro::Task<std::optional<PlexMetadata>> getNextEpisode();
  QCoro::Task<std::optional<PlexMetadata>> getPreviousEpisode();

 signals:
  void changed();

 private:
  struct IndexLookupResult {
    std::optional<int> index;
    bool loaded = false;
    bool missing = false;
  };
  QCoro::Task<bool> ensureItemsLoaded(qint64 centerItemId);
  QCoro::Task<IndexLookupResult> getCurrentIndex(bool loadIfMissing);

  std::optional<qint64> playQueueId_;
  int totalCount_ = 0;
  bool isShuffleActive_ = false;
  std::optional<qint64> currentPlayQueueItemId_;
  QList<PlexMetadata> loadedItems_;
  std::optional<QString> contextRatingKey_;
  std::optional<PlaybackMode> playbackMode_;
  QPointer<QObject> client_;  // a PlexClient
};
