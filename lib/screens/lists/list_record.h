#pragma once
// The records the list pages are opened with, taken from a route argument: the record itself
// (as C++ code pushes it) or a map with the server's field names plus "serverId" and
// "serverName" (as views push it).
#include "models/plex_hub.h"
#include "models/plex_metadata.h"
#include "models/plex_playlist.h"

#include <QVariant>
#include <optional>

std::optional<PlexMetadata> metadataFromVariant(const QVariant& value);
std::optional<PlexPlaylist> playlistFromVariant(const QVariant& value);
std::optional<PlexHub> hubFromVariant(const QVariant& value);
