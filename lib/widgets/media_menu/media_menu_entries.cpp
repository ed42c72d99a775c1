/*
 * Turns an item and the place it is shown in into the ordered entries of its menu, and computes
 * the box the panel may fill. Watch state comes first, since it picks the mark entries; the list
 * is then built as if online, and a last pass drops what can't run offline. The result is
 * converted to maps for the view, while the entry ids stay the keys by which an action is chosen.
 * Everything here works on its arguments alone and keeps no state between calls.
 */
#include "widgets/media_menu/media_menu_entries.h"

#include "i18n/translations.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

// Leaf counts win over the item's own view count when both are present: 9 of 10 viewed is
// unwatched even if viewCount is 1.
bool isMenuItemWatched(const PlexMetadata& item) {
  if (item.leafCount && item.viewedLeafCount) return *item.viewedLeafCount >= *item.leafCount;
  return item.viewCount && *item.viewCount > 0;
}

// Not the opposite of watched: a movie with viewCount 1 and a viewOffset strictly between 0 and
// its duration is both, as when it is being watched again. With leaf counts the two exclude each
// other.
bool isMenuItemPartiallyWatched(const PlexMetadata& item) {
  if (item.leafCount && item.viewedLeafCount && *item.viewedLeafCount > 0 && *item.viewedLeafCount < *item.leafCount)
    return true;
  const PlexMediaType type = item.mediaType();
  if (type != PlexMediaType::movie && type != PlexMediaType::episode) return false;
  return item.viewOffset && item.duration && *item.viewOffset > 0 && *item.viewOffset < *item.duration;
}

namespace {
bool worksOffline(const MediaMenuEntry& entry, bool hasClient) {
  static const QStringList kept{QStringLiteral("watch"), QStringLiteral("unwatch"), QStringLiteral("delete_download")};
  return kept.contains(entry.id) || (hasClient && entry.id == QLatin1String("fileinfo"));
}

QList<MediaMenuEntry> onlineMenuEntries(const MediaNavigationItem& item, const MediaMenuPlace& place) {
  const auto& tr = t();
  QList<MediaMenuEntry> entries;
  const auto* metadata = std::get_if<PlexMetadata>(&item);
  // Playlists and collections return here, so the place flags add nothing to them. None of these
  // three ids survives the offline filter, which leaves their menu empty when offline.
  if (!metadata || metadata->mediaType() == PlexMediaType::collection) {
    entries << MediaMenuEntry{QStringLiteral("play"), 0xE037, tr.discover().play()}
            << MediaMenuEntry{QStringLiteral("shuffle"), 0xE043, tr.mediaMenu().shufflePlay()}
            << MediaMenuEntry{QStringLiteral("delete"), 0xE92E, tr.common().delete_()};
    return entries;
  }
  const PlexMetadata& m = *metadata;
  const PlexMediaType type = m.mediaType();
  const bool watched = isMenuItemWatched(m);
  const bool partial = isMenuItemPartiallyWatched(m);
  const bool video = type == PlexMediaType::movie || type == PlexMediaType::episode || type == PlexMediaType::show ||
                     type == PlexMediaType::season;
  // A partial item gets both marks, so 5 of 10 viewed can be moved either way.
  if (!watched || partial)
    entries << MediaMenuEntry{QStringLiteral("watch"), 0xF0BE, tr.mediaMenu().markAsWatched()};
  if (watched || partial)
    entries << MediaMenuEntry{QStringLiteral("unwatch"), 0xF08F, tr.mediaMenu().markAsUnwatched()};
  if (place.isInContinueWatching)
    entries << MediaMenuEntry{QStringLiteral("remove_from_continue_watching"), 0xE5CD,
                              tr.mediaMenu().removeFromContinueWatching()};
  if (place.collectionId)
    entries << MediaMenuEntry{QStringLiteral("remove_from_collection"), 0xE92E,
                              tr.collections().removeFromCollection()};
  if ((type == PlexMediaType::episode || type == PlexMediaType::season) && m.grandparentTitle)
    entries << MediaMenuEntry{QStringLiteral("series"), 0xE63B, tr.mediaMenu().goToSeries()};
  if (type == PlexMediaType::episode && m.parentTitle)
    entries << MediaMenuEntry{QStringLiteral("season"), 0xE05F, tr.mediaMenu().goToSeason()};
  if (type == PlexMediaType::show || type == PlexMediaType::season)
    entries << MediaMenuEntry{QStringLiteral("shuffle_play"), 0xE043, tr.mediaMenu().shufflePlay()};
  if (type == PlexMediaType::movie || type == PlexMediaType::episode)
    entries << MediaMenuEntry{QStringLiteral("fileinfo"), 0xE88E, tr.mediaMenu().fileInfo()};
  if (video) {
    if (place.isDownloaded)
      entries << MediaMenuEntry{QStringLiteral("delete_download"), 0xE92E, tr.downloads().deleteDownload()};
    else
      entries << MediaMenuEntry{QStringLiteral("download"), 0xF090, tr.downloads().downloadNow()};
    entries << MediaMenuEntry{QStringLiteral("add_to"), 0xE145, tr.common().addTo()}
            << MediaMenuEntry{QStringLiteral("delete_media"), 0xE92E, tr.common().delete_(), true};
  }
  return entries;
}
}  // namespace

QList<MediaMenuEntry> buildMediaMenuEntries(const MediaNavigationItem& item, const MediaMenuPlace& place) {
  QList<MediaMenuEntry> entries = onlineMenuEntries(item, place);
  // Filtering after the build keeps the entries in their online order.
  if (place.isOffline)
    entries.removeIf([&place](const MediaMenuEntry& entry) { return !worksOffline(entry, place.hasClient); });
  return entries;
}

QVariantList mediaMenuEntriesForView(const QList<MediaMenuEntry>& entries) {
  QVariantList list;
  for (const MediaMenuEntry& e : entries)
    list.append(QVariantMap{{QStringLiteral("id"), e.id},
                            {QStringLiteral("icon"), e.icon},
                            {QStringLiteral("label"), e.label},
                            {QStringLiteral("destructive"), e.destructive}});
  return list;
}

QRectF placeMediaMenu(QPointF anchor, QSizeF screen, int entryCount, double contentWidth) {
  constexpr double kWidth = 220, kMargin = 8, kRow = 48, kPadding = 16;
  // Long labels (and longer languages) widen the panel rather than being cut, as far as the
  // screen allows.
  const double width = std::min(std::max(kWidth, std::ceil(contentWidth)), std::max(kWidth, screen.width() - 2 * kMargin));
  // In a window too narrow for the clamp the panel keeps the left margin.
  const double left = std::max(kMargin, std::min(anchor.x(), screen.width() - width - kMargin));
  // With 8 entries this is 8 * 48 + 16 = 400. At y 600 in a 720 high window, below is 112 and
  // above is 592, so the panel opens upward with its top at 200.
  const double wanted = entryCount * kRow + kPadding;
  const double below = screen.height() - anchor.y() - kMargin;
  const double above = anchor.y() - kMargin;
  if (wanted > below && above > below) {
    // The outer max keeps the upper bound from falling under 0, which std::clamp requires. If
    // above is 292 and 400 is wanted, the height becomes 292 and the top lands on the 8 margin.
    const double limit = std::clamp(wanted, 0.0, std::max(0.0, above));
    return QRectF(left, anchor.y() - limit, width, limit);
  }
  // Downward the height is all the room left, not the wanted height: an upper limit for the panel,
  // and 0 when the anchor lies past the bottom margin.
  return QRectF(left, anchor.y(), width, std::max(0.0, below));
}
