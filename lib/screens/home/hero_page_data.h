#pragma once
// What one carousel page shows for an item, worked out apart from its view: the title, the
// line of facts, the summary (or the spoiler-free episode line), the play button's minutes
// left and played fraction, the backdrop source and the accessibility label.
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/plex_metadata.h"

struct HeroProgress {
  int minutesLeft = 0;
  double playedFraction = 0.0;
};

class HeroPageData {
 public:
  // Progress when viewOffset and duration are both above 0; the minutes left are rounded,
  // halves away from zero.
  static std::optional<HeroProgress> progress(const PlexMetadata& item);
  // The kind, "★ " and the rating, the content rating and the year, joined by " • "; empty
  // when the item has none of rating, content rating and year.
  static QString factsLine(const PlexMetadata& item);
  // "S2, E5: " for an episode with both numbers, else empty.
  static QString episodePrefix(const PlexMetadata& item);

  // The page for QML: title, factsLine, clearLogo, summaryPrefix, summary (absent: no line),
  // spoilerLine, hasProgress, minutesLeft, playedFraction, playLabel, backdropUrl (TMDB),
  // artPath, artKind ("art" or "poster"), serverId, accessibleName, accessibleHint.
  static QVariantMap build(const PlexMetadata& item, bool hideSpoilers, const QString& tmdbBackdropUrl);
};
