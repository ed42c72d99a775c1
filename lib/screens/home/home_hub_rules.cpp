/*
 * Decides from titles and positions how the home page's rows are ordered, marked and walked
 * through. The functions keep no state that changes between calls: they take the hubs, a title or
 * a position and return a value. Title matching works on lower-cased text, while duplicates are
 * counted on the titles as they stand.
 */
#include "screens/home/home_hub_rules.h"

#include <QHash>

namespace home_hub_rules {

namespace {

// For "Recently Added Movies" this is "movies"; a title without a space is its own last word.
QString lastWord(const QString& title) { return title.split(QLatin1Char(' ')).last().toLower(); }

// Takes out one mover at a time and puts it right behind the first hub whose title contains the
// target and ends in the same word. In the list "Recently Released Movies", "Drama", "Recently
// Added Movies" the first hub leaves index 0, finds its partner at 1 and goes in at 2.
void moveHub(QList<PlexHub>& hubs, const QString& source, const QString& target) {
  const QString sourceLower = source.toLower();
  const QString targetLower = target.toLower();
  // The hubs to move, found before any moves, taken first-in-list first.
  QList<PlexHub> movers;
  for (const PlexHub& hub : hubs)
    if (hub.title.toLower().contains(sourceLower)) movers.append(hub);
  for (const PlexHub& mover : movers) {
    const qsizetype from = hubs.indexOf(mover);
    if (from < 0) continue;
    hubs.removeAt(from);
    const QString suffix = lastWord(mover.title);
    qsizetype partner = -1;
    for (qsizetype i = 0; i < hubs.size(); ++i) {
      const QString title = hubs[i].title.toLower();
      if (title.contains(targetLower) && lastWord(hubs[i].title) == suffix) {
        partner = i;
        break;
      }
    }
    // Without a partner the hub returns to the index it was taken from, which leaves the list
    // unchanged.
    hubs.insert(partner >= 0 ? partner + 1 : from, mover);
  }
}

struct IconRule {
  QStringList keywords;
  int icon;
};

}  // namespace

bool isContinueWatchingHub(const PlexHub& hub) {
  const QString identifier = hub.hubIdentifier.value_or(QString()).toLower();
  const QString title = hub.title.toLower();
  return identifier.contains(QLatin1String("ondeck")) || identifier.contains(QLatin1String("continue")) ||
         title.contains(QLatin1String("continue watching")) || title.contains(QLatin1String("on deck"));
}

QList<PlexHub> reorderHubs(QList<PlexHub> hubs) {
  // The order of the two calls matters: the "Recently Released" hubs must be in their final places
  // before the "Top Unwatched" ones are put behind them, or they would move away from their
  // followers.
  moveHub(hubs, QStringLiteral("Recently Released"), QStringLiteral("Recently Added"));
  moveHub(hubs, QStringLiteral("Top Unwatched"), QStringLiteral("Recently Released"));
  return hubs;
}

int hubIcon(const QString& title) {
  // The first rule with a keyword in the title wins: order matters ("unwatched" before
  // "watched", "recently released" before "top ").
  static const QList<IconRule> rules{
      {{QStringLiteral("trending")}, 0xE8E5},
      {{QStringLiteral("popular"), QStringLiteral("imdb")}, 0xE80E},
      {{QStringLiteral("seasonal")}, 0xEBCC},
      {{QStringLiteral("newly"), QStringLiteral("new release")}, 0xEF76},
      {{QStringLiteral("recently released"), QStringLiteral("recent")}, 0xEFD6},
      {{QStringLiteral("top rated"), QStringLiteral("highest rated")}, 0xF09A},
      {{QStringLiteral("top ")}, 0xEA3F},
      {{QStringLiteral("thriller")}, 0xF083},
      {{QStringLiteral("comedy"), QStringLiteral("comedier")}, 0xEA22},
      {{QStringLiteral("action")}, 0xE3E7},
      {{QStringLiteral("drama")}, 0xEA66},
      {{QStringLiteral("fantasy")}, 0xE663},
      {{QStringLiteral("science"), QStringLiteral("sci-fi")}, 0xEB9B},
      {{QStringLiteral("horror"), QStringLiteral("skräck")}, 0xF174},
      {{QStringLiteral("romance"), QStringLiteral("romantic")}, 0xE87E},
      {{QStringLiteral("adventure"), QStringLiteral("äventyr")}, 0xE87A},
      {{QStringLiteral("playlist"), QStringLiteral("watchlist")}, 0xE05F},
      {{QStringLiteral("unwatched"), QStringLiteral("unplayed")}, 0xE8F5},
      {{QStringLiteral("watched"), QStringLiteral("played")}, 0xE8F4},
      {{QStringLiteral("network"), QStringLiteral("more from")}, 0xE63B},
      {{QStringLiteral("actor"), QStringLiteral("director")}, 0xF0D3},
      {{QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("00")}, 0xE8B3},
      {{QStringLiteral("rediscover"), QStringLiteral("start watching")}, 0xE037},
  };
  // Plain containment decides: "Top Unwatched Movies" gets the icon of "top ", which stands before
  // "unwatched".
  const QString lower = title.toLower();
  for (const IconRule& rule : rules)
    for (const QString& keyword : rule.keywords)
      if (lower.contains(keyword)) return rule.icon;
  return 0xE65F;
}

QSet<QString> duplicateHubTitles(const QList<PlexHub>& hubs) {
  QHash<QString, int> counts;
  for (const PlexHub& hub : hubs) ++counts[hub.title];
  QSet<QString> duplicates;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > 1) duplicates.insert(it.key());
  return duplicates;
}

// Two passes, so that a recently-added movie hub further down still beats an earlier
// recently-added hub of another kind. An empty list gives 0 too, so a caller must check the size
// before using the result as an index.
int trendingInsertionIndex(const QList<PlexHub>& hubs) {
  for (int i = 0; i < hubs.size(); ++i) {
    const QString title = hubs[i].title.toLower();
    if (title.contains(QLatin1String("recently added")) && title.contains(QLatin1String("movie"))) return i;
  }
  for (int i = 0; i < hubs.size(); ++i)
    if (hubs[i].title.toLower().contains(QLatin1String("recently added"))) return i;
  return 0;
}

// With 3 rows, down from row 2 gives target 3 and stays, and up from row 0 goes to the hero.
// Without rows the result is notHandled with row -1.
VerticalMove verticalNavigation(int rowCount, int position, bool up) {
  if (rowCount <= 0) return {};
  if (up && position == 0) return {VerticalMove::toHero, -1};
  const int target = up ? position - 1 : position + 1;
  if (target < 0 || target >= rowCount) return {VerticalMove::stay, -1};
  return {VerticalMove::toRow, target};
}

}  // namespace home_hub_rules
