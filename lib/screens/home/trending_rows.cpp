/*
 * Finds which trending titles the user's servers hold and packs them as a hub. buildLookups()
 * indexes library items by TMDB id, matchTrending() walks the trending pages in order and looks
 * each id up, shown() drops a list that is too short, and hubFor() wraps the remainder for
 * display.
 */
#include "screens/home/trending_rows.h"

#include "i18n/translations.h"
#include "services/plex_client.h"
#include "services/tmdb_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QSet>

namespace trending_rows {

namespace {

// Items without a TMDB id could never be matched and are left out.
void addToLookup(TrendingLookup& lookup, const QList<PlexMetadata>& items) {
  for (const PlexMetadata& item : items)
    if (item.tmdbId && !item.tmdbId->isEmpty()) lookup.insert(*item.tmdbId, item);
}

}  // namespace

QCoro::Task<TrendingLookups> buildLookups(ServerClientMap clients) {
  TrendingLookups lookups;
  for (const auto& [serverId, client] : clients) {
    if (!client) continue;
    try {
      auto reading = client->getLibraries();
      const QList<PlexLibrary> libraries = co_await reading;
      for (const PlexLibrary& library : libraries) {
        const bool movie = library.type == QLatin1String("movie");
        // The title is lowered first, so "Anime Series" is excluded as well as "anime". Movie
        // libraries are not tested by title.
        const bool show =
            library.type == QLatin1String("show") && !library.title.toLower().contains(QLatin1String("anime"));
        if (!movie && !show) continue;
        PlexFilterMap filters;
        filters.insert(QStringLiteral("includeGuids"), QStringLiteral("1"));
        auto content = client->getLibraryContent(library.key, filters, std::nullopt, std::nullopt, nullptr, true);
        const QList<PlexMetadata> items = co_await content;
        addToLookup(movie ? lookups.movies : lookups.shows, items);
      }
    } catch (...) {
      appLogger().d(QStringLiteral("Failed to build TMDB lookup for server %1: %2").arg(serverId, currentFailureText()));
    }
  }
  co_return lookups;
}

// The media type and the lookup are taken by value because they must live across the suspensions;
// the service is a reference and has to outlive the task.
QCoro::Task<QList<TrendingPair>> matchTrending(TmdbService& service, QString mediaType, TrendingLookup lookup) {
  QList<TrendingPair> result;
  // By server and rating key: two servers may use the same rating key for different items.
  QSet<QString> seen;
  for (int page = 1; page <= kPages; ++page) {
    auto fetching = service.getTrending(mediaType, page);
    const QStringList ids = co_await fetching;
    if (ids.isEmpty()) break;
    for (const QString& id : ids) {
      const auto it = lookup.constFind(id);
      if (it == lookup.constEnd()) continue;
      const QString key = it->globalKey();
      // A title that turns up again on a later page keeps its first, better rank.
      if (seen.contains(key)) continue;
      seen.insert(key);
      // The rank counts matches, not trending positions: when only the 2nd and 7th trending titles
      // are held, they get ranks 1 and 2.
      result.append({int(result.size()) + 1, *it});
      if (result.size() >= kMaxMatches) co_return result;
    }
  }
  co_return result;
}

QList<TrendingPair> shown(QList<TrendingPair> pairs) {
  if (pairs.size() < kMinMatches) return {};
  return pairs;
}

PlexHub hubFor(bool movies, const QList<TrendingPair>& pairs) {
  PlexHub hub;
  hub.key = movies ? kMoviesKey : kShowsKey;
  hub.title = movies ? t().discover().topTrendingMovies() : t().discover().topTrendingShows();
  hub.type = movies ? QStringLiteral("movie") : QStringLiteral("show");
  hub.hubIdentifier = hub.key;
  hub.size = pairs.size();
  // The hub carries all its items, so no further ones are announced.
  hub.more = false;
  for (const TrendingPair& pair : pairs) hub.items.append(pair.item);
  return hub;
}

}  // namespace trending_rows
