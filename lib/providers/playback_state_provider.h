#pragma once
// Play-queue navigation state: whether playback runs from a server play queue (shuffle and
// playlists) and which queue. Starts outside play-queue mode, with no queue and no items.
#include <QObject>
#include <QString>
#include <optional>

class PlaybackStateProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isQueueActive READ isQueueActive NOTIFY changed)

 public:
  using QObject::QObject;

  bool isQueueActive() const { return playQueueId_.has_value(); }
  std::optional<int> playQueueId() const { return playQueueId_; }
  int itemCount() const { return itemCount_; }

  // Leaves play-queue mode (after a profile switch, or when playback ends).
  void clearShuffle();

 signals:
  void changed();

 private:
  std::optional<int> playQueueId_;
  int itemCount_ = 0;
};
