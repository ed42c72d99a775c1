// Reads a generated 10,000-item section listing (about 10 MB of JSON, the shape a server sends for
// /library/sections/<id>/all) into PlexMetadata records, and times it beside a bare
// nlohmann::json::parse of the same bytes. Prints the best of several runs of each.
#include "models/plex_metadata.h"

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 7;

// A small deterministic generator, so every run reads the same bytes.
struct Lcg {
  quint64 state = 0x9e3779b97f4a7c15ULL;
  quint64 next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }
  int in(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
};

std::string words(Lcg& rng, int count) {
  static const char* const vocabulary[] = {"the",   "a",      "man",    "city",  "night", "returns", "last",
                                           "house", "secret", "river",  "war",   "of",    "and",     "dark",
                                           "light", "story",  "family", "years", "after", "journey", "home"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += vocabulary[rng.next() % (sizeof(vocabulary) / sizeof(vocabulary[0]))];
  }
  return out;
}

std::string listing() {
  Lcg rng;
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < kItems; ++i) {
    const std::string key = std::to_string(100000 + i);
    const std::string title = words(rng, rng.in(1, 4));
    const int year = rng.in(1950, 2024);
    nlohmann::json roles = nlohmann::json::array();
    for (int r = 0; r < 2; ++r) {
      roles.push_back({{"tag", words(rng, 2)}});
    }
    items.push_back({
        {"ratingKey", key},
        {"key", "/library/metadata/" + key},
        {"guid", "plex://movie/5d7768" + key + "96b655001fdc"},
        {"studio", words(rng, 2)},
        {"type", "movie"},
        {"title", title},
        {"titleSort", title},
        {"contentRating", "us/PG-13"},
        {"summary", words(rng, 8)},
        {"rating", rng.in(10, 99) / 10.0},
        {"audienceRating", rng.in(10, 99) / 10.0},
        {"audienceRatingImage", "rottentomatoes://image.rating.upright"},
        {"ratingImage", "rottentomatoes://image.rating.ripe"},
        {"viewCount", rng.in(0, 3)},
        {"lastViewedAt", 1690000000 + rng.in(0, 9999999)},
        {"year", year},
        {"thumb", "/library/metadata/" + key + "/thumb/1700000000"},
        {"art", "/library/metadata/" + key + "/art/1700000000"},
        {"duration", rng.in(4800, 10800) * 1000},
        {"originallyAvailableAt", std::to_string(year) + "-09-23"},
        {"addedAt", 1600000000 + rng.in(0, 99999999)},
        {"updatedAt", 1700000000 + rng.in(0, 9999999)},
        {"Media",
         {{{"id", 200000 + i},
           {"duration", 8520000},
           {"bitrate", rng.in(2000, 30000)},
           {"width", 1920},
           {"height", 1080},
           {"audioChannels", 6},
           {"audioCodec", "ac3"},
           {"videoCodec", "h264"},
           {"videoResolution", "1080"},
           {"container", "mkv"},
           {"Part",
            {{{"id", 300000 + i},
              {"key", "/library/parts/" + std::to_string(300000 + i) + "/1700000000/file.mkv"},
              {"duration", 8520000},
              {"file", "/media/movies/" + title + " (" + std::to_string(year) + ")/" + title + ".mkv"},
              {"size", 9034567890LL}}}}}}},
        {"Genre", {{{"tag", "Drama"}}, {{"tag", "Crime"}}}},
        {"Role", roles},
    });
  }
  nlohmann::json answer = {{"MediaContainer",
                            {{"size", kItems},
                             {"allowSync", true},
                             {"identifier", "com.plexapp.plugins.library"},
                             {"librarySectionID", 1},
                             {"librarySectionTitle", "Movies"},
                             {"viewGroup", "movie"},
                             {"Metadata", std::move(items)}}}};
  return answer.dump();
}

template <typename F>
double bestMs(F&& work) {
  double best = 1e18;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer timer;
    timer.start();
    work();
    best = std::min(best, timer.nsecsElapsed() / 1e6);
  }
  return best;
}

}  // namespace

int main() {
  const std::string bytes = listing();
  std::printf("listing: %d items, %.1f MB of JSON\n", kItems, bytes.size() / 1e6);

  size_t sink = 0;
  const double parseMs = bestMs([&] {
    const nlohmann::json answer = nlohmann::json::parse(bytes);
    sink += answer["MediaContainer"]["Metadata"].size();
  });

  QList<PlexMetadata> items;
  const double readMs = bestMs([&] {
    const nlohmann::json answer = nlohmann::json::parse(bytes);
    QList<PlexMetadata> read;
    const auto& list = answer["MediaContainer"]["Metadata"];
    read.reserve(qsizetype(list.size()));
    for (const auto& entry : list) read.append(PlexMetadata::fromJson(entry));
    items = std::move(read);
  });

  const nlohmann::json parsed = nlohmann::json::parse(bytes);
  const double recordsMs = bestMs([&] {
    QList<PlexMetadata> read;
    const auto& list = parsed["MediaContainer"]["Metadata"];
    read.reserve(qsizetype(list.size()));
    for (const auto& entry : list) read.append(PlexMetadata::fromJson(entry));
    sink += size_t(read.size());
  });

  std::printf("bare nlohmann::json::parse:          %8.1f ms\n", parseMs);
  std::printf("parse + read into PlexMetadata:      %8.1f ms  (%.2fx the bare parse)\n", readMs, readMs / parseMs);
  std::printf("  of which building the records:     %8.1f ms\n", recordsMs);
  std::printf("(%d records, last \"%s\"; %zu)\n", int(items.size()), qPrintable(items.last().title), sink);
  return readMs <= 2 * parseMs ? 0 : 1;
}
