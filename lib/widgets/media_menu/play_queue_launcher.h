#pragma once
// Starts playback of a collection, a playlist (whole or from one entry) or a shuffled show or
// season: asks the server for the play queue, records it in the application's play-queue
// state, and opens the player on the first (or chosen) item. One launcher per action.
#include "models/play_queue_response.h"
#include "models/plex_metadata.h"
#include "models/plex_playlist.h"
#include "providers/playback_state_provider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include <QCoro/QCoroTask>

class PlexClient;

struct PlayQueueSuccess {};
struct PlayQueueEmpty {};
struct PlayQueueError {
  QString message;  // the failure's text ("Context not mounted", the exception's text)
};
using PlayQueueResult = std::variant<PlayQueueSuccess, PlayQueueEmpty, PlayQueueError>;

class PlayQueueLauncher {
 public:
  // `context`: an item of the calling page (its notices and spinner show over it; when its
  // page has gone the launch stops). `client` is the item's server client, not owned.
  PlayQueueLauncher(QObject* context, PlexClient* client, std::optional<QString> serverId = std::nullopt,
                    std::optional<QString> serverName = std::nullopt);
  ~PlayQueueLauncher();

  // A collection (a PlexMetadata) or a playlist (a PlexPlaylist), shuffled or in order.
  QCoro::Task<PlayQueueResult> launchFromCollectionOrPlaylist(std::variant<PlexMetadata, PlexPlaylist> item,
                                                              bool shuffle);
  // A show or a season, shuffled.
  QCoro::Task<PlayQueueResult> launchShuffledShow(PlexMetadata item);
  // A playlist from the chosen entry on.
  QCoro::Task<PlayQueueResult> launchFromPlaylistItem(PlexPlaylist playlist, PlexMetadata item);

  // The state the queue is recorded in (the application's by default; tests give their own).
  void setPlaybackState(PlaybackStateProvider* state) { playbackState_ = state; }

 private:
  class Spinner;
  using Action = std::function<QCoro::Task<PlayQueueResult>(std::function<void()> dismiss)>;
  // `label` names the action in the log ("play", "shuffle"); `emptyNotice` is told when the
  // queue holds nothing (a general "no items" notice when not given). A failed request is told
  // by the error mapper's sentence.
  QCoro::Task<PlayQueueResult> executeWithLoading(QString label, Action action, bool showLoading,
                                                  std::optional<QString> emptyNotice = std::nullopt);
  QCoro::Task<PlayQueueResult> launchFromQueue(std::optional<PlayQueueResponse> response, QString contextKey,
                                               std::optional<QString> serverId, std::optional<QString> serverName,
                                               bool copyServerInfo, std::optional<PlexMetadata> selectedItem);
  bool mounted() const;
  PlaybackStateProvider* playbackState() const;

  QPointer<QObject> context_;
  QPointer<PlexClient> client_;
  std::optional<QString> serverId_;
  std::optional<QString> serverName_;
  QPointer<PlaybackStateProvider> playbackState_;
  bool hadPage_ = false;
};
