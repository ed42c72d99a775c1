#pragma once
// The home page's rules over the servers' hubs, apart from its views: which hubs repeat the
// Continue Watching row, the order of the "recently" hubs, each row's icon, the titles that
// need their server's name, where the trending rows stand, and where up and down lead.
#include <QList>
#include <QSet>
#include <QString>

#include "models/plex_hub.h"

namespace home_hub_rules {

// A hub that repeats Continue Watching (the server's own on-deck or continue hub).
bool isContinueWatchingHub(const PlexHub& hub);
// Each "Recently Released" hub follows the "Recently Added" hub with the same last word, then
// each "Top Unwatched" hub the matching "Recently Released" one; hubs without a partner stay.
QList<PlexHub> reorderHubs(QList<PlexHub> hubs);
// The code point of the row's icon for a hub title.
int hubIcon(const QString& title);
// The titles that occur more than once (exact comparison).
QSet<QString> duplicateHubTitles(const QList<PlexHub>& hubs);
// The index of the hub after which the trending rows stand: the first recently-added movie
// hub, else the first recently-added hub, else 0.
int trendingInsertionIndex(const QList<PlexHub>& hubs);

// Where up or down from the row at `position` leads, among `rowCount` rows.
struct VerticalMove {
  enum Kind { notHandled, toHero, stay, toRow } kind = notHandled;
  int row = -1;
};
VerticalMove verticalNavigation(int rowCount, int position, bool up);

}  // namespace home_hub_rules
