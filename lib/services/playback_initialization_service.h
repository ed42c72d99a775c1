#pragma once
// What to play for one item of one server: a completed download of the same media version
// wins over the stream; the media versions, the chosen version's tracks and the subtitle
// files the server keeps beside the media come from the server.
#include "models/plex_media_info.h"
#include "models/plex_media_version.h"
#include "models/plex_metadata.h"
#include "mpv/player_state.h"

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class AppDatabase;
class PlexClient;

struct PlaybackInitializationResult {
  QList<PlexMediaVersion> availableVersions;
  QString videoUrl;  // a stream address, or the plain path of a local file
  std::optional<PlexMediaInfo> mediaInfo;  // absent when only the local file is known
  QList<SubtitleTrack> externalSubtitles;
};

// A failed start; `message` is ready to show.
class PlaybackException : public std::runtime_error {
 public:
  explicit PlaybackException(QString message)
      : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

class PlaybackInitializationService {
 public:
  PlaybackInitializationService(PlexClient& client, AppDatabase& database) : client_(client), database_(database) {}

  // Fails only with PlaybackException.
  QCoro::Task<PlaybackInitializationResult> getPlaybackData(PlexMetadata metadata, int mediaIndex = 0);

  // The readable path of a completed download of the item, or nothing (never fails).
  std::optional<QString> getOfflineVideoPath(const QString& serverId, const QString& ratingKey);

  // The server's separate subtitle files of a part as player tracks. A key that is not a
  // path on this server gives no track, so the token goes nowhere else.
  static QList<SubtitleTrack> buildExternalSubtitles(const PlexClient& client,
                                                     const std::optional<PlexMediaInfo>& mediaInfo);

 private:
  QCoro::Task<PlaybackInitializationResult> resolve(PlexMetadata metadata, int mediaIndex);

  PlexClient& client_;
  AppDatabase& database_;
};
