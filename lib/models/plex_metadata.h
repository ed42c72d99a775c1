#pragma once
// One media item of a server (movie, show, season, episode, collection, clip, folder, playlist
// entry, ...) as the server's JSON describes it, with the server it came from.
#include "models/episode_poster_mode.h"
#include "models/plex_media_type.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// One cast or crew tag of an item ("Role").
struct PlexRole {
  std::optional<qint64> id;
  std::optional<QString> filter;
  QString tag;
  std::optional<QString> tagKey;
  std::optional<QString> role;
  std::optional<QString> thumb;
  std::optional<qint64> count;

  // Throw RecordReadError when the object does not fit.
  static PlexRole fromJson(const nlohmann::json& object);
  static PlexRole fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const PlexRole&) const = default;
};

struct PlexMetadata {
  QString ratingKey;
  QString key;
  std::optional<QString> guid;
  std::optional<QString> studio;
  QString type;
  QString title;
  std::optional<QString> titleSort;
  std::optional<QString> contentRating;
  std::optional<QString> summary;
  std::optional<double> rating;
  std::optional<double> audienceRating;
  std::optional<QString> ratingImage;
  std::optional<QString> audienceRatingImage;
  std::optional<double> imdbRating;  // from the "Rating" list, see fromJsonWithImages
  std::optional<QString> tmdbId;     // from the "Guid" list, see fromJsonWithImages
  std::optional<qint64> year;
  std::optional<QString> originallyAvailableAt;
  std::optional<QString> thumb;
  std::optional<QString> art;
  std::optional<qint64> duration;  // ms
  std::optional<qint64> addedAt;
  std::optional<qint64> updatedAt;
  std::optional<qint64> lastViewedAt;
  std::optional<QString> grandparentTitle;
  std::optional<QString> grandparentThumb;
  std::optional<QString> grandparentArt;
  std::optional<QString> grandparentRatingKey;
  std::optional<QString> parentTitle;
  std::optional<QString> parentThumb;
  std::optional<QString> parentRatingKey;
  std::optional<qint64> parentIndex;
  std::optional<qint64> index;
  std::optional<QString> grandparentTheme;
  std::optional<qint64> viewOffset;  // ms
  std::optional<qint64> viewCount;
  std::optional<qint64> leafCount;
  std::optional<qint64> viewedLeafCount;
  std::optional<qint64> childCount;
  std::optional<QList<PlexRole>> role;  // "Role"
  std::optional<QString> audioLanguage;
  std::optional<QString> subtitleLanguage;
  std::optional<qint64> playlistItemID;
  std::optional<qint64> playQueueItemID;
  std::optional<qint64> librarySectionID;
  std::optional<QString> librarySectionTitle;
  std::optional<double> userRating;
  std::optional<QString> tagline;
  std::optional<QString> originalTitle;
  std::optional<QString> subtype;
  std::optional<qint64> extraType;
  std::optional<QString> serverId;    // set by the server client
  std::optional<QString> serverName;  // set by the server client
  std::optional<QString> clearLogo;
  std::optional<QString> editionTitle;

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
