#pragma once
// What playback of an item needs from its server.
#include "models/plex_media_info.h"
#include "models/plex_media_version.h"

#include <QList>
#include <QString>
#include <optional>

struct PlexVideoPlaybackData {
  std::optional<QString> videoUrl;  // base URL + part key, with the access token
  std::optional<PlexMediaInfo> mediaInfo;
  QList<PlexMediaVersion> mediaVersions;

  bool hasValidVideoUrl() const { return videoUrl && !videoUrl->isEmpty(); }
  bool operator==(const PlexVideoPlaybackData&) const = default;
};
