/*
 * Fills the database and its response cache from nested loops over shows, seasons and episodes,
 * with keys computed from the loop counters, so the same constants give the same data. Parents are
 * put in the cache before their children. Each episode then also gets a database row, whose parent
 * and grandparent keys are those of the season and show records built around it.
 */
#pragma once
// The downloads the benchmarks of the Downloads tab read: 500 completed episodes of 20 shows (5
// seasons of 5), stored in an application database as the download manager leaves them, with the
// cached records of their episodes, seasons and shows.
#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "database/app_database.h"
#include "models/download_models.h"
#include "services/plex_api_cache.h"
#include "wait_task.h"

namespace bench {

constexpr int kDownloadShows = 20;
constexpr int kDownloadSeasons = 5;
constexpr int kDownloadEpisodesPerSeason = 5;
constexpr int kDownloadEpisodes = kDownloadShows * kDownloadSeasons * kDownloadEpisodesPerSeason;

inline nlohmann::json downloadContainer(const nlohmann::json& item) {
  // The array is spelled out because nlohmann::json turns a braced list of string-first pairs into
  // an object; Metadata has to stay a list even with its single item.
  return {{"MediaContainer", {{"size", 1}, {"Metadata", nlohmann::json::array({item})}}}};
}

// Writes the rows of server `server` into `database`, whose response cache is `cache`.
inline bool writeDownloadRows(AppDatabase& database, PlexApiCache& cache, const QString& server) {
  const auto put = [&](const std::string& key, const nlohmann::json& item) {
    return wait(cache.put(server, QStringLiteral("/library/metadata/") + QString::fromStdString(key),
                          downloadContainer(item)));
  };
  for (int s = 1; s <= kDownloadShows; ++s) {
    const std::string show = std::to_string(10000 + s);
    const std::string showTitle = "Show " + std::to_string(s) + " of the bench";
    put(show, {{"ratingKey", show}, {"key", "/library/metadata/" + show}, {"type", "show"}, {"title", showTitle}});
    for (int n = 1; n <= kDownloadSeasons; ++n) {
      // The season number takes the last digit, so it must stay below 10: show 2, season 1 gives
      // 20021, which an eleventh season of show 1 would give too.
      const std::string season = std::to_string(20000 + s * 10 + n);
      put(season, {{"ratingKey", season},
                   {"key", "/library/metadata/" + season},
                   {"type", "season"},
                   {"index", n},
                   {"parentRatingKey", show},
                   {"title", "Season " + std::to_string(n)},
                   {"leafCount", kDownloadEpisodesPerSeason}});
      for (int e = 1; e <= kDownloadEpisodesPerSeason; ++e) {
        // Show, season and episode each keep their own digits: 20, 5 and 5 give 102055. Six digits
        // also keep these keys apart from the five-digit show and season keys.
        const std::string key = std::to_string(100000 + s * 100 + n * 10 + e);
        const nlohmann::json episode = {
            {"ratingKey", key},          {"key", "/library/metadata/" + key},     {"type", "episode"},
            {"title", "Episode title " + key}, {"index", e},                      {"parentIndex", n},
            {"parentRatingKey", season}, {"grandparentRatingKey", show},         {"parentTitle", "Season " + std::to_string(n)},
            {"grandparentTitle", showTitle}};
        // The row follows its cached record, so a failed put ends the fill here and leaves the
        // earlier rows in place.
        if (!put(key, episode)) return false;
        const QString rk = QString::fromStdString(key);
        DownloadedMediaCompanion row = DownloadedMediaCompanion::insert(
            server, rk, server + QLatin1Char(':') + rk, QStringLiteral("episode"), qint64(DownloadStatus::completed));
        row.parentRatingKey = QString::fromStdString(season);
        row.grandparentRatingKey = QString::fromStdString(show);
        row.progress = 100;
        database.downloadedMedia().insert(row);
      }
    }
  }
  return true;
}

}  // namespace bench
