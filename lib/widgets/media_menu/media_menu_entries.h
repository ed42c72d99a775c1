#pragma once
// Which entries the item menu offers for an item, and where its panel opens on the screen.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <optional>

#include "widgets/media_navigation.h"

struct MediaMenuEntry {
  QString id;     // handed back when chosen
  int icon = 0;   // code point of the rounded symbol font
  QString label;
  bool destructive = false;  // hovered in red
};

// Where the item is shown, what the downloads know of it and whether the application is offline.
struct MediaMenuPlace {
  bool isInContinueWatching = false;
  std::optional<QString> collectionId;
  bool isDownloaded = false;
  // Offline only the entries that work without a server stay: the watch marks (queued for the
  // next sync), the file information (read from the download's stored record through its
  // server's client, so only while there is one: not after an offline start) and deleting the
  // download.
  bool isOffline = false;
  bool hasClient = true;
};

// Watched: viewedLeafCount >= leafCount when both are present, else viewCount above 0.
bool isMenuItemWatched(const PlexMetadata& item);
// Some but not all episodes watched, or a movie or episode with a resume position below its
// duration.
bool isMenuItemPartiallyWatched(const PlexMetadata& item);

QList<MediaMenuEntry> buildMediaMenuEntries(const MediaNavigationItem& item, const MediaMenuPlace& place);
// {id, icon, label, destructive} maps for the view.
QVariantList mediaMenuEntriesForView(const QList<MediaMenuEntry>& entries);

// The panel's box: 220 wide, or as wide as `contentWidth` (its widest entry) needs so that no
// label is cut, up to the screen's width less the margins; left edge clamped into the screen,
// opening upwards when the entries do not fit below the anchor and there is more room above.
// `height` is the limit the panel's list may take (it scrolls beyond).
QRectF placeMediaMenu(QPointF anchor, QSizeF screen, int entryCount, double contentWidth = 0);
