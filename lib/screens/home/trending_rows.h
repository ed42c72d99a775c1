#pragma once
// The two trending rows: this week's trending titles of The Movie Database that the user's own
// movie and show libraries hold, matched by the TMDB id among each item's GUIDs, in TMDB's
// order, ten at most. Items are told apart by server and rating key: the same rating key on
// two servers names two different items.
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/plex_hub.h"
#include "models/plex_metadata.h"
#include "services/multi_server_manager.h"

class TmdbService;

struct TrendingPair {
  int rank = 0;
  PlexMetadata item;
};

// TMDB id to the item read last with that id.
using TrendingLookup = QHash<QString, PlexMetadata>;

struct TrendingLookups {
  TrendingLookup movies;
  TrendingLookup shows;
};

namespace trending_rows {

inline constexpr int kMaxMatches = 10;
inline constexpr int kMinMatches = 3;
inline constexpr int kPages = 5;
inline constexpr qint64 kReloadAfterMs = 21'600'000;  // 6 h
inline const QString kMoviesKey = QStringLiteral("_trending_movies_");
inline const QString kShowsKey = QStringLiteral("_trending_shows_");

// Reads every movie and (non-anime) show library of every client, one after the other, with
// GUIDs. A server that fails is logged and skipped; what it added before stays.
QCoro::Task<TrendingLookups> buildLookups(ServerClientMap clients);
// The pairs of one media type ("movie" or "tv"): pages 1 to 5 until a page is empty or ten
// titles were found; an item already ranked is not ranked again.
QCoro::Task<QList<TrendingPair>> matchTrending(TmdbService& service, QString mediaType, TrendingLookup lookup);
// The pairs shown: none when fewer than three were found.
QList<TrendingPair> shown(QList<TrendingPair> pairs);
// The row's hub ("Top 10 Trending Movies" / "Top 10 Trending Shows").
PlexHub hubFor(bool movies, const QList<TrendingPair>& pairs);

}  // namespace trending_rows
