#pragma once
// Item kinds, in declaration order.
#include <QString>
#include <QStringView>

enum class PlexMediaType { movie, show, season, episode, artist, album, track, collection, playlist, clip, photo, unknown };

// The value's name ("movie", ..., "unknown").
QString plexMediaTypeName(PlexMediaType type);
// The kind whose name equals `type` ignoring case; `unknown` when none does.
PlexMediaType plexMediaTypeFromString(QStringView type);
