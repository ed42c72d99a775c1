#pragma once
// Starting playback of a whole collection or playlist, or of a playlist from one of its items,
// through a server play queue. The one place the list pages start the player from.
#include "models/plex_metadata.h"
#include "models/plex_playlist.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <variant>

class PlexClient;

using ListRecord = std::variant<PlexMetadata, PlexPlaylist>;

// Shows its own failure notice (over `context`) and never raises.
QCoro::Task<> launchListPlayback(QObject* context, std::shared_ptr<PlexClient> client,
                                 std::optional<QString> serverId, std::optional<QString> serverName, ListRecord list,
                                 bool shuffle);
QCoro::Task<> launchPlaylistFromItem(QObject* context, std::shared_ptr<PlexClient> client,
                                     std::optional<QString> serverId, std::optional<QString> serverName,
                                     PlexPlaylist playlist, PlexMetadata item);
