#pragma once
// The navigator's route names and the arguments each page is pushed with. Pages receive the
// arguments as their properties of the same names; a page that is popped with true tells the
// opener that something it showed changed.
#include <QString>

namespace Routes {
// A movie, show, episode or other item's page: item (PlexMetadata), isOffline (bool).
inline const QString kMediaDetail = QStringLiteral("/media");
// A season's episode list: item (PlexMetadata of the season), isOffline (bool).
inline const QString kSeasonDetail = QStringLiteral("/season");
// A collection's items: item (PlexMetadata of the collection).
inline const QString kCollectionDetail = QStringLiteral("/collection");
// A playlist's items: playlist (PlexPlaylist).
inline const QString kPlaylistDetail = QStringLiteral("/playlist");
// All of one hub's items: hub (PlexHub).
inline const QString kHubDetail = QStringLiteral("/hub");
// The video player: its arguments are the player screen's own.
inline const QString kVideoPlayer = QStringLiteral("/player");
// The watch-together page: no arguments, no result.
inline const QString kWatchTogether = QStringLiteral("/watch_together");
}  // namespace Routes
