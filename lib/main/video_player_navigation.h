#pragma once
// The one way into playback: picks the media version the user last chose for the show or
// movie, refuses a second player for the item and version already playing, and pushes the
// player screen (or, when the player moves to another item, replaces it).
#include "models/plex_metadata.h"
#include "mpv/player_state.h"

#include <QObject>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

struct VideoPlayerOptions {
  bool isOffline = false;
  std::optional<AudioTrack> preferredAudioTrack;
  std::optional<SubtitleTrack> preferredSubtitleTrack;
  bool usePushReplacement = false;
};

// The route's arguments for the player screen of `item`.
QVariantMap videoPlayerArguments(const PlexMetadata& item, int mediaIndex, const VideoPlayerOptions& options);

// Opens the player for `item`. Completes with the value the player route is closed with, or
// nothing when the navigation was skipped (the same item and version is already playing).
// `context` is an object of the calling page (may be null).
QCoro::Task<std::optional<bool>> navigateToVideoPlayer(QObject* context, PlexMetadata item,
                                                       VideoPlayerOptions options = {});

// Opens the player by push and, when it closes, calls `refresh` unless offline (pages that
// show the item reload it after playback).
QCoro::Task<std::optional<bool>> navigateToVideoPlayerWithRefresh(QObject* context, bool isOffline, PlexMetadata item,
                                                                  std::function<void()> refresh);

// The same for views: VideoPlayerLauncher.open(item, isOffline) with the item as the route
// arguments carry it (a PlexMetadata inside a QVariant).
class VideoPlayerLauncher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE void open(const QVariant& item, bool isOffline = false);
};
