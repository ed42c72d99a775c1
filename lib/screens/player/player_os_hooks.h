#pragma once
// What the player screen hands to the desktop while an item plays: the operating system's
// media overlay (what plays, play state and position, previous/next) and the Discord
// presence, and what comes back from the overlay (play, pause, seek, next, previous). It also
// follows the application's lifecycle: sent to the background the overlay is cleared, back in
// front it is filled again. The screen owns one per playback start and keeps the rest
// (progress reports, keep-awake, picture fit) itself; it reaches these hooks through start,
// onPlayingChanged, onApplicationStateChanged and dispose.
#include "mediora/src/media_control_event.h"
#include "models/plex_metadata.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class Clock;
class DiscordRPCService;
class MediaControlsManager;
class Player;
class PlexClient;

class PlayerOsHooks : public QObject {
  Q_OBJECT
 public:
  struct Callbacks {
    // The screen's next and previous items (none known: the buttons do nothing).
    std::function<bool()> hasNext;
    std::function<bool()> hasPrevious;
    std::function<void()> playNext;
    std::function<void()> playPrevious;
  };

  PlayerOsHooks(Player* player, Callbacks callbacks, DiscordRPCService* discord = nullptr, Clock* clock = nullptr,
                QObject* parent = nullptr);
  ~PlayerOsHooks() override;

  // After playback started: fills the overlay, offers previous/next (episodes always, other
  // items only in a play queue), follows the player's streams and, online, starts the
  // presence. `client` is none offline.
  QCoro::Task<> start(PlexClient* client, PlexMetadata item, bool playQueueMode);
  // The player's playing stream: a forced overlay update and the presence's pause/resume.
  void onPlayingChanged(bool playing);
  // Background: the overlay is cleared. Front: it is filled again (online only) and the play
  // state sent at once. A hidden touch device pauses and resumes (never on a desktop).
  void onApplicationStateChanged(Qt::ApplicationState state);
  // The screen goes (or hands over to the next item's screen): the presence stops and the
  // overlay is cleared; the clear completes even when these hooks are gone by then.
  QCoro::Task<> dispose();

  bool wasPlayingBeforeInactive() const { return wasPlayingBeforeInactive_; }
  // Applies one overlay event as the screen does (exposed for the screen's own tests).
  void handleControlEvent(const mediora::MediaControlEvent& event);

 private:
  void updateMediaControlsPlaybackState();

  QPointer<Player> player_;
  Callbacks callbacks_;
  DiscordRPCService* discord_;
  std::unique_ptr<MediaControlsManager> manager_;
  QPointer<PlexClient> client_;
  PlexMetadata item_;
  bool online_ = false;
  bool started_ = false;
  bool wasPlayingBeforeInactive_ = false;
  QMetaObject::Connection events_;
};
