/*
 * Turns one card item, a server item or a playlist, and the display settings into the flat map of
 * values that a card draws. The build method first fills in the lines and sizes that suit both
 * kinds, writes neutral values for the watched marks, and then splits on the variant: a playlist
 * returns early, while a server item overwrites the marks that apply to it. The other methods each
 * answer one part of the card and can be called alone. Nothing is kept between calls, and labels
 * are looked up in the translations each time.
 */
#include "widgets/media_card_data.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "i18n/translations.h"
#include "models/content_type_helper.h"
#include "utils/formatters.h"

namespace {
QString text(const std::optional<QString>& value) { return value.value_or(QString()); }

// A childCount that is present wins even when it is zero: childCount 0 with leafCount 12 gives no
// count, because leafCount is consulted only when childCount is absent.
std::optional<qint64> collectionCount(const PlexMetadata& item) {
  const auto count = item.childCount ? item.childCount : item.leafCount;
  if (count && *count > 0) return count;
  return std::nullopt;
}

// Guards percentWatched and the progress bar: both values must be present and positive before they
// are read and divided.
bool hasProgress(const PlexMetadata& item) {
  return item.viewOffset && *item.viewOffset > 0 && item.duration && *item.duration > 0;
}

// Call only after hasProgress, since both optionals are read unchecked. An offset of 1800000 in a
// duration of 5400000 rounds to 33.
int percentWatched(const PlexMetadata& item) {
  return int(std::lround(double(*item.viewOffset) / double(*item.duration) * 100));
}

// The number text is passed empty when it cannot be complete: an episode needs both season and
// episode numbers to read "S2 E5", and one of them alone is dropped.
QString mediaLabel(const PlexMetadata& item) {
  const QString title = item.displayTitle();
  const auto& a = t().accessibility();
  switch (item.mediaType()) {
    case PlexMediaType::movie: return a.mediaCardMovie(title);
    case PlexMediaType::season:
      return a.mediaCardSeason(title, item.parentIndex ? QStringLiteral("Season %1").arg(*item.parentIndex) : QString());
    case PlexMediaType::episode:
      return a.mediaCardEpisode(title, item.parentIndex && item.index
                                           ? QStringLiteral("S%1 E%2").arg(*item.parentIndex).arg(*item.index)
                                           : QString());
    // Types without a case of their own are announced with the wording for shows.
    default: return a.mediaCardShow(title);
  }
}
}  // namespace

// The leaf counts outrank viewCount: with 10 of 12 leaves viewed the item is unwatched, even if
// its viewCount is 3.
bool MediaCardData::isWatched(const PlexMetadata& item) {
  if (item.leafCount && item.viewedLeafCount) return *item.viewedLeafCount >= *item.leafCount;
  return item.viewCount && *item.viewCount >= 1;
}

// A playlist's count is spoken even when it is zero, while the visible detail lines leave a zero
// out.
QString MediaCardData::semanticLabel(const MediaCardItem& card) {
  if (const auto* playlist = std::get_if<PlexPlaylist>(&card)) {
    QString label = playlist->title + QStringLiteral(", ") + t().playlists().playlist();
    if (playlist->leafCount) label += QStringLiteral(", ") + t().playlists().itemCount(*playlist->leafCount);
    return label;
  }
  const auto& item = std::get<PlexMetadata>(card);
  const auto& a = t().accessibility();
  QString state;
  // Watched is tested before progress, so an item already seen and now partly played again is
  // still announced as watched, which matches the marks in build.
  if (isWatched(item)) state = a.mediaCardWatched();
  else if (hasProgress(item)) state = a.mediaCardPartiallyWatched(percentWatched(item));
  else state = a.mediaCardUnwatched();
  return mediaLabel(item) + QStringLiteral(", ") + state;
}

// The first source that is present wins: subtitle, then parent title, then year. A collection
// without a positive count falls through to the same chain.
QString MediaCardData::gridDetailLine(const MediaCardItem& card) {
  if (const auto* playlist = std::get_if<PlexPlaylist>(&card)) {
    if (playlist->leafCount && *playlist->leafCount > 0) return t().playlists().itemCount(*playlist->leafCount);
    return QString();
  }
  const auto& item = std::get<PlexMetadata>(card);
  if (item.isCollection()) {
    if (const auto count = collectionCount(item)) return t().playlists().itemCount(*count);
  }
  if (const auto subtitle = item.displaySubtitle()) return *subtitle;
  if (item.parentTitle) return *item.parentTitle;
  if (item.year) return QString::number(*item.year);
  return QString();
}

// Collects the parts that exist and joins them at the end, so a missing fact leaves no stray
// separator.
QString MediaCardData::listDetailLine(const MediaCardItem& card) {
  QStringList parts;
  const auto addDuration = [&parts](const std::optional<qint64>& duration) {
    if (duration && *duration > 0) parts << formatDurationTextual(*duration);
  };
  if (const auto* playlist = std::get_if<PlexPlaylist>(&card)) {
    if (playlist->leafCount && *playlist->leafCount > 0) parts << t().playlists().itemCount(*playlist->leafCount);
    addDuration(playlist->duration);
    if (playlist->smart) parts << t().playlists().smartPlaylist();
    return parts.join(QStringLiteral(" • "));
  }
  const auto& item = std::get<PlexMetadata>(card);
  // A collection ends here with its count or an empty line; unlike the grid line, it does not fall
  // back to other facts.
  if (item.isCollection()) {
    if (const auto count = collectionCount(item)) parts << t().playlists().itemCount(*count);
    return parts.join(QStringLiteral(" • "));
  }
  const QString rating = formatContentRating(item.contentRating);
  if (!rating.isEmpty()) parts << rating;
  if (item.year) parts << QString::number(*item.year);
  addDuration(item.duration);
  if (item.rating) parts << formatDecimal(*item.rating, 1) + QStringLiteral("★");
  // Trimmed first, so a studio made only of spaces adds no blank part.
  if (const QString studio = item.studio.value_or(QString()).trimmed(); !studio.isEmpty()) parts << studio;
  return parts.join(QStringLiteral(" • "));
}

// Season and episode numbers come first whatever the item's type, so 2 and 5 give "S2 E5" ahead of
// any subtitle. Playlists have no subtitle, which build passes on as empty text.
std::optional<QString> MediaCardData::listSubtitle(const MediaCardItem& card) {
  const auto* item = std::get_if<PlexMetadata>(&card);
  if (!item) return std::nullopt;
  if (item->parentIndex && item->index) return QStringLiteral("S%1 E%2").arg(*item->parentIndex).arg(*item->index);
  if (const auto subtitle = item->displaySubtitle()) return subtitle;
  if (item->parentTitle) return item->parentTitle;
  return std::nullopt;
}

// The density's numeric value indexes the table, so the enum must stay within 0 to 2 and in the
// table's order. A base of 100 gives a box of 100 by 150, or 160 by 90 for wide artwork.
QSizeF MediaCardData::listPosterSize(const MediaCardItem& card, const MediaCardSettings& settings) {
  static constexpr double bases[3] = {80, 100, 120};
  const double base = bases[int(settings.libraryDensity)];
  const auto* item = std::get_if<PlexMetadata>(&card);
  if (item && item->usesWideAspectRatio(settings.episodePosterMode)) return QSizeF(base * 1.6, base * 0.9);
  return QSizeF(base, base * 1.5);
}

// Blur applies only in the episodeThumbnail mode; with series or season posters the artwork stays
// sharp even for an item whose spoilers are hidden.
bool MediaCardData::blursArtwork(const MediaCardItem& card, const MediaCardSettings& settings) {
  const auto* item = std::get_if<PlexMetadata>(&card);
  return item && settings.hideSpoilers && item->shouldHideSpoiler() &&
         settings.episodePosterMode == EpisodePosterMode::episodeThumbnail;
}

QVariantMap MediaCardData::build(const MediaCardItem& card, const MediaCardSettings& settings, bool mixedHubContext) {
  QVariantMap map;
  const QSizeF listPoster = listPosterSize(card, settings);
  map.insert(QStringLiteral("semanticLabel"), semanticLabel(card));
  map.insert(QStringLiteral("detailLine"), gridDetailLine(card));
  map.insert(QStringLiteral("listDetailLine"), listDetailLine(card));
  map.insert(QStringLiteral("listSubtitle"), listSubtitle(card).value_or(QString()));
  map.insert(QStringLiteral("listPosterWidth"), listPoster.width());
  map.insert(QStringLiteral("listPosterHeight"), listPoster.height());
  map.insert(QStringLiteral("blur"), blursArtwork(card, settings));
  // Defaults for both kinds. A later insert under the same key replaces them, so they must come
  // before the branches below. The -1 values keep "no mark" apart from a real zero.
  map.insert(QStringLiteral("watched"), false);
  map.insert(QStringLiteral("unwatchedCount"), -1);
  map.insert(QStringLiteral("progress"), -1.0);
  map.insert(QStringLiteral("progressLabel"), QString());
  map.insert(QStringLiteral("seasonProgress"), -1.0);
  if (const auto* playlist = std::get_if<PlexPlaylist>(&card)) {
    map.insert(QStringLiteral("kind"), QStringLiteral("playlist"));
    map.insert(QStringLiteral("ratingKey"), playlist->ratingKey);
    map.insert(QStringLiteral("serverId"), text(playlist->serverId));
    map.insert(QStringLiteral("title"), playlist->title);
    map.insert(QStringLiteral("summary"), text(playlist->summary));
    map.insert(QStringLiteral("posterPath"), playlist->composite ? *playlist->composite : text(playlist->thumb));
    map.insert(QStringLiteral("imageType"), QStringLiteral("poster"));
    map.insert(QStringLiteral("fallbackIcon"), kPlaylistPlayIcon);
    return map;
  }
  const auto& item = std::get<PlexMetadata>(card);
  const bool wide = item.usesWideAspectRatio(settings.episodePosterMode, mixedHubContext);
  const bool watched = isWatched(item);
  map.insert(QStringLiteral("kind"), QStringLiteral("metadata"));
  map.insert(QStringLiteral("ratingKey"), item.ratingKey);
  map.insert(QStringLiteral("serverId"), text(item.serverId));
  map.insert(QStringLiteral("globalKey"), item.serverId ? item.globalKey() : QString());
  map.insert(QStringLiteral("title"), item.displayTitle());
  // The summary is hidden in every poster mode, so this test is deliberately wider than the one
  // for blur.
  const bool summaryHidden = settings.hideSpoilers && item.shouldHideSpoiler();
  map.insert(QStringLiteral("summary"), summaryHidden ? QString() : text(item.summary));
  // The path is chosen with the same mode and hub context as the wide flag above, so that the
  // picture and the imageType agree.
  map.insert(QStringLiteral("posterPath"), text(item.posterThumb(settings.episodePosterMode, mixedHubContext)));
  map.insert(QStringLiteral("imageType"), wide ? QStringLiteral("thumb") : QStringLiteral("poster"));
  map.insert(QStringLiteral("fallbackIcon"), wide ? kVideoLibraryIcon : kMovieIcon);
  map.insert(QStringLiteral("watched"), watched);
  // With both counts present, not being watched means fewer viewed than leaves, so the difference
  // is at least 1: 12 leaves with 9 viewed gives 3.
  if (!watched && settings.showUnwatchedCount && (item.isShow() || item.isSeason()) && item.leafCount &&
      *item.leafCount > 0 && item.viewedLeafCount) {
    map.insert(QStringLiteral("unwatchedCount"), int(*item.leafCount - *item.viewedLeafCount));
  }
  if (hasProgress(item) && !watched) {
    // Clamped so that an offset past the duration fills the bar and no more.
    map.insert(QStringLiteral("progress"), std::clamp(double(*item.viewOffset) / double(*item.duration), 0.0, 1.0));
    map.insert(QStringLiteral("progressLabel"), QStringLiteral("Watched %1 percent").arg(percentWatched(item)));
  }
  // Only a season that is partly seen gets a bar: 3 of 12 gives 0.25, while none or all viewed
  // leaves the -1.
  if (item.isSeason() && item.viewedLeafCount && item.leafCount && *item.viewedLeafCount > 0 &&
      *item.viewedLeafCount < *item.leafCount) {
    map.insert(QStringLiteral("seasonProgress"), double(*item.viewedLeafCount) / double(*item.leafCount));
  }
  return map;
}
