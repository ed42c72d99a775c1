#pragma once
// Everything a media card draws, worked out from the item and the display settings: titles and
// detail lines of both variants, the accessibility label, the artwork choice, the watched-state
// marks and spoiler blur. MediaCard.qml only lays these out.
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <variant>

#include "models/plex_metadata.h"
#include "models/plex_playlist.h"
#include "services/settings_service.h"

using MediaCardItem = std::variant<PlexMetadata, PlexPlaylist>;

struct MediaCardSettings {
  EpisodePosterMode episodePosterMode = EpisodePosterMode::episodeThumbnail;
  bool hideSpoilers = false;
  bool showUnwatchedCount = true;
  LibraryDensity libraryDensity = LibraryDensity::normal;
};

class MediaCardData {
 public:
  // Code points of the rounded symbol font.
  static constexpr int kPlaylistPlayIcon = 0xE05F;
  static constexpr int kVideoLibraryIcon = 0xE04A;
  static constexpr int kMovieIcon = 0xE404;

  // Watched: viewedLeafCount >= leafCount when both are present, else viewCount >= 1.
  static bool isWatched(const PlexMetadata& item);
  static QString semanticLabel(const MediaCardItem& item);
  // The grid card's detail line (empty when there is none).
  static QString gridDetailLine(const MediaCardItem& item);
  static QString listDetailLine(const MediaCardItem& item);
  static std::optional<QString> listSubtitle(const MediaCardItem& item);
  // The list row's artwork box for the density.
  static QSizeF listPosterSize(const MediaCardItem& item, const MediaCardSettings& settings);
  // Whether the artwork is drawn blurred (both variants).
  static bool blursArtwork(const MediaCardItem& item, const MediaCardSettings& settings);

  // The card for QML: kind, ratingKey, serverId, globalKey, title, detailLine, listDetailLine,
  // listSubtitle, summary (empty when hidden), semanticLabel, posterPath, imageType,
  // fallbackIcon, blur, watched, unwatchedCount (-1: none), progress (-1: none),
  // progressLabel, seasonProgress (-1: none), listPosterWidth, listPosterHeight.
  static QVariantMap build(const MediaCardItem& item, const MediaCardSettings& settings, bool mixedHubContext);
};
