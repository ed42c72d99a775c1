/*
 * Turns one item into the strings and numbers that a carousel page binds to. build() collects them
 * in a map, taking the progress, the facts line and the episode prefix from the three helpers. The
 * summary and spoiler keys are set just when their line is to be shown. Nothing is stored between
 * calls.
 */
#include "screens/home/hero_page_data.h"

#include "i18n/translations.h"
#include "models/content_type_helper.h"
#include "utils/formatters.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

std::optional<HeroProgress> HeroPageData::progress(const PlexMetadata& item) {
  if (!item.viewOffset || !item.duration || *item.viewOffset <= 0 || *item.duration <= 0) return std::nullopt;
  // Both times are in milliseconds: 2,700,000 of 3,600,000 played leaves 15 minutes and a fraction
  // of 0.75.
  const double left = double(*item.duration - *item.viewOffset) / 60000.0;
  return HeroProgress{int(std::round(left)), double(*item.viewOffset) / double(*item.duration)};
}

QString HeroPageData::factsLine(const PlexMetadata& item) {
  const QString contentRating = formatContentRating(item.contentRating);
  // The kind by itself does not make a line; it needs at least one other fact beside it.
  if (!item.year && contentRating.isEmpty() && !item.rating) return {};
  QStringList parts{item.isMovie() ? t().discover().movie() : t().discover().tvShow()};
  if (item.rating) parts << QStringLiteral("★ ") + formatDecimal(*item.rating, 1);
  if (!contentRating.isEmpty()) parts << contentRating;
  if (item.year) parts << QString::number(*item.year);
  return parts.join(QStringLiteral(" • "));
}

QString HeroPageData::episodePrefix(const PlexMetadata& item) {
  if (!item.isEpisode() || !item.parentIndex || !item.index) return {};
  return QStringLiteral("S%1, E%2: ").arg(*item.parentIndex).arg(*item.index);
}

QVariantMap HeroPageData::build(const PlexMetadata& item, bool hideSpoilers, const QString& tmdbBackdropUrl) {
  QVariantMap page;
  const QString title = item.grandparentTitle.value_or(item.title);
  page[QStringLiteral("title")] = title;
  page[QStringLiteral("factsLine")] = factsLine(item);
  page[QStringLiteral("clearLogo")] = item.clearLogo.value_or(QString());
  const bool spoilersHidden = hideSpoilers && item.shouldHideSpoiler();
  const QString prefix = episodePrefix(item);
  // A missing summary gives no line at all, an empty one the fallback text. With spoilers hidden
  // the summary is left out, and an episode with both numbers gets its prefix and title below
  // instead.
  if (item.summary && !spoilersHidden) {
    page[QStringLiteral("summaryPrefix")] = prefix;
    page[QStringLiteral("summary")] =
        item.summary->isEmpty() ? QStringLiteral("No description available") : *item.summary;
  }
  if (spoilersHidden && !prefix.isEmpty()) page[QStringLiteral("spoilerLine")] = prefix + item.title;

  const auto progressNow = progress(item);
  page[QStringLiteral("hasProgress")] = progressNow.has_value();
  page[QStringLiteral("minutesLeft")] = progressNow ? progressNow->minutesLeft : 0;
  page[QStringLiteral("playedFraction")] = progressNow ? progressNow->playedFraction : 0.0;
  // Under a minute left is said as such: "0 min left" (or "1 min left" for 20 s) reads as a fault.
  const bool underAMinute = progressNow && *item.duration - *item.viewOffset < 60000;
  // An offset past the duration leaves a negative rest and so counts as under a minute. With
  // 90,000 ms left, 1.5 is rounded to 2 minutes.
  page[QStringLiteral("playLabel")] = !progressNow ? t().discover().play()
                                      : underAMinute
                                          ? t().discover().lessThanAMinuteLeft()
                                          : t().discover().minutesLeft(std::max(1, progressNow->minutesLeft));

  page[QStringLiteral("backdropUrl")] = tmdbBackdropUrl;
  // The item's own art comes first, then grandparentArt, then the thumb. The kind below is
  // "poster" for the thumb and also when there is no picture at all.
  const std::optional<QString> art = item.art ? item.art : item.grandparentArt ? item.grandparentArt : item.thumb;
  page[QStringLiteral("artPath")] = art.value_or(QString());
  page[QStringLiteral("artKind")] = (item.art || item.grandparentArt) ? QStringLiteral("art") : QStringLiteral("poster");
  page[QStringLiteral("serverId")] = item.serverId.value_or(QString());
  page[QStringLiteral("accessibleName")] =
      item.isEpisode() ? QStringList{item.grandparentTitle.value_or(QString()), item.title}.join(QStringLiteral(", "))
                       : item.title;
  page[QStringLiteral("accessibleHint")] = t().accessibility().tapToPlay();
  return page;
}
