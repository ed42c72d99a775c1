#pragma once
// One media item of a server (movie, show, season, episode, collection, clip, folder, playlist
// entry, ...) as the server's JSON describes it, with the server it came from.
#include "models/compact_optional.h"
#include "models/episode_poster_mode.h"
#include "models/plex_media_type.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// One cast or crew tag of an item ("Role").
struct PlexRole {
  OptionalInt id;
  OptionalText filter;
  QString tag;
  OptionalText tagKey;
  OptionalText role;
  OptionalText thumb;
  OptionalInt count;

  // Throw RecordReadError when the object does not fit.
  static PlexRole fromJson(const nlohmann::json& object);
  static PlexRole fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const PlexRole&) const = default;
};

struct PlexMetadata {
  QString ratingKey;
  QString key;
  OptionalText guid;
  OptionalText studio;
  QString type;
  QString title;
  OptionalText titleSort;
  OptionalText contentRating;
  OptionalText summary;
  OptionalReal rating;
  OptionalReal audienceRating;
  OptionalText ratingImage;
  OptionalText audienceRatingImage;
  OptionalReal imdbRating;  // from the "Rating" list, see fromJsonWithImages
  OptionalText tmdbId;     // from the "Guid" list, see fromJsonWithImages
  OptionalInt year;
  OptionalText originallyAvailableAt;
  OptionalText thumb;
  OptionalText art;
  OptionalInt duration;  // ms
  OptionalInt addedAt;
  OptionalInt updatedAt;
  OptionalInt lastViewedAt;
  OptionalText grandparentTitle;
  OptionalText grandparentThumb;
  OptionalText grandparentArt;
  OptionalText grandparentRatingKey;
  OptionalText parentTitle;
  OptionalText parentThumb;
  OptionalText parentRatingKey;
  OptionalInt parentIndex;
  OptionalInt index;
  OptionalText grandparentTheme;
  OptionalInt viewOffset;  // ms
  OptionalInt viewCount;
  OptionalInt leafCount;
  OptionalInt viewedLeafCount;
  OptionalInt childCount;
  std::optional<QList<PlexRole>> role;  // "Role"
  OptionalText audioLanguage;
  OptionalText subtitleLanguage;
  OptionalInt playlistItemID;
  OptionalInt playQueueItemID;
  OptionalInt librarySectionID;
  OptionalText librarySectionTitle;
  OptionalReal userRating;
  OptionalText tagline;
  OptionalText originalTitle;
  OptionalText subtype;
  OptionalInt extraType;
  OptionalText serverId;    // set by the server client
  OptionalText serverName;  // set by the server client
  OptionalText clearLogo;
  OptionalText editionTitle;

  // Reads one "Metadata" or "Directory" entry; throws RecordReadError when it does not fit.
  // serverId, serverName, imdbRating and tmdbId stay empty.
  static PlexMetadata fromJson(const nlohmann::json& object);
  static PlexMetadata fromJson(const nlohmann::ordered_json& object);
  // Also reads the clear logo ("Image"), the IMDb rating ("Rating") and the TMDB id ("Guid").
  // Writes the clear logo URL into `object` under "clearLogo".
  static PlexMetadata fromJsonWithImages(nlohmann::json& object);
  static PlexMetadata fromJsonWithImages(nlohmann::ordered_json& object);
  // The same record, leaving `object` as it is.
  static PlexMetadata readWithImages(const nlohmann::json& object);
  // The 50 JSON keys in field order, nulls included; no server fields, IMDb rating or TMDB id.
  nlohmann::ordered_json toJson() const;

  // A copy with the given fields replaced; a field left empty keeps its value.
  struct Changes {
    std::optional<double> imdbRating = std::nullopt;
    std::optional<QString> serverId = std::nullopt;
    std::optional<QString> serverName = std::nullopt;
    std::optional<QString> tmdbId = std::nullopt;
    std::optional<double> userRating = std::nullopt;
    std::optional<qint64> viewOffset = std::nullopt;
  };
  PlexMetadata copyWith(const Changes& changes) const;
  PlexMetadata withServer(const std::optional<QString>& serverId, const std::optional<QString>& serverName) const&;
  // Stamps this record itself and hands it on: no copy of a record just read.
  PlexMetadata withServer(const std::optional<QString>& serverId, const std::optional<QString>& serverName) &&;
  PlexMetadata withUserRating(double userRating) const;
  PlexMetadata withViewOffset(qint64 viewOffset) const;

  QString displayTitle() const;
  std::optional<QString> displaySubtitle() const;
  PlexMediaType mediaType() const;
  QString globalKey() const;
  std::optional<QString> posterThumb(EpisodePosterMode mode = EpisodePosterMode::seriesPoster,
                                     bool mixedHubContext = false) const;
  bool usesWideAspectRatio(EpisodePosterMode mode, bool mixedHubContext = false) const;

  // Type tests on `type`, ignoring case.
  bool isMovie() const;
  bool isShow() const;
  bool isSeason() const;
  bool isEpisode() const;
  bool isClip() const;
  bool isCollection() const;
  bool isMusicContent() const;
  bool isVideoContent() const;
  // Whether spoiler protection applies: an unwatched episode played less than half way.
  bool shouldHideSpoiler() const;

  bool operator==(const PlexMetadata&) const = default;
};
