#pragma once
// Reports where the user is in one item: online as timeline updates to the item's server,
// offline into the local queue of watch actions. A 10-second beat while playing, every
// sixth beat while paused, fewer beats after server failures (1, 2, 4, then 6 skipped).
#include "models/plex_metadata.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

class Clock;
class ClockTimer;
class OfflineWatchSyncService;
class Player;
class PlexClient;

class PlaybackProgressTracker : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kInterval{10};
  static constexpr int kPausedTicksPerReport = 6;
  static constexpr int kMaxTicksToSkip = 6;

  // Online: `client` given. Offline: `offlineWatchService` given.
  PlaybackProgressTracker(PlexClient* client, PlexMetadata metadata, Player* player, bool isOffline,
                          OfflineWatchSyncService* offlineWatchService, Clock* clock = nullptr,
                          QObject* parent = nullptr);
  ~PlaybackProgressTracker() override;

  void startTracking();
  void stopTracking();
  bool isTracking() const { return static_cast<bool>(timer_); }
  // One report now ("playing", "paused" or "stopped"), even during a back-off. Never fails.
  QCoro::Task<> sendProgress(QString state);

  int consecutiveFailures() const { return consecutiveFailures_; }
  int ticksToSkip() const { return ticksToSkip_; }

 private:
  void onTick();
  void startReport(const QString& state);
  QCoro::Task<> report(QString state);

  QPointer<PlexClient> client_;
  PlexMetadata metadata_;
  QPointer<Player> player_;
  bool isOffline_;
  QPointer<OfflineWatchSyncService> offlineWatchService_;
  Clock* clock_;
  std::unique_ptr<ClockTimer> timer_;
  int consecutiveFailures_ = 0;
  int ticksToSkip_ = 0;
  int idleTicks_ = 0;
};
