#pragma once
// Keeps the operating system's media overlay in step with the item the player screen plays:
// what it is, whether it plays and where, and whether previous and next are offered. Never
// fails towards its caller: every failure is logged as a warning and swallowed. Position
// reports go out at most once a second (leading and trailing); forced sends go out at once.
#include "models/plex_metadata.h"
#include "utils/throttler.h"

#include <QObject>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class Clock;
class PlexClient;

class MediaControlsManager : public QObject {
  Q_OBJECT
 public:
  explicit MediaControlsManager(Clock* clock = nullptr, QObject* parent = nullptr);
  ~MediaControlsManager() override;

  // `client` is none for a downloaded item played offline (no artwork then).
  QCoro::Task<> updateMetadata(PlexClient* client, std::optional<std::chrono::milliseconds> duration,
                               PlexMetadata metadata);
  QCoro::Task<> updatePlaybackState(bool playing, std::chrono::milliseconds position, double speed,
                                    bool force = false);
  // Sends only when the pair differs from the last one sent.
  QCoro::Task<> setControlsEnabled(bool canGoNext, bool canGoPrevious);
  QCoro::Task<> clear();
  // Drops a pending playback state; sends nothing.
  void dispose();

  // The overlay's artist line: "Show • S2 E5" for an episode, the year for a movie.
  static QString artistLine(const PlexMetadata& metadata);

 private:
  struct PlaybackStateParams {
    bool playing = false;
    std::chrono::milliseconds position{0};
    double speed = 1.0;
  };
  QCoro::Task<> send(PlaybackStateParams params);
  void sendPending();

  Throttler throttledUpdate_;
  std::optional<PlaybackStateParams> pending_;
  std::optional<std::pair<bool, bool>> lastControls_;
};
