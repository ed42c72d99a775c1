// Reads generated section listings of 1,000, 10,000 and 50,000 items (the shape a server sends
// for /library/sections/<id>/all; about 1 KB of JSON an item) into PlexMetadata records stamped
// with their server, as the server client does for every item, and times it beside a bare
// nlohmann::json::parse of the same bytes. The two take turns after a warm-up pair; prints the
// ratio of every pair, their median and minimum (target: at most 1.5 at 10,000 and 50,000 items).
#include "models/plex_metadata.h"
#include "pairs.h"

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Counted pairs per listing size; the warm-up pair in main comes on top of these.
constexpr int kPairs = 10;
constexpr double kBound = 1.5;

// A small deterministic generator, so every run reads the same bytes.
struct Lcg {
  // listing makes a new Lcg on each call, so it starts from this same state. Adding, removing or
  // reordering a draw changes the bytes of all the records after it.
  quint64 state = 0x9e3779b97f4a7c15ULL;
  quint64 next() {
    // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. The low bits of such a
    // sequence repeat after short periods, so the shift drops 33 of them and returns the top 31.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }
  // Both ends are included: in(1, 4) has a span of 4, next() % 4 gives 0 to 3, and adding lo gives
  // 1 to 4. hi must not be below lo.
  int in(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
};

// Takes one draw per word and puts a space before each word but the first, so a count of 0 gives
// an empty string and leaves the generator untouched.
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

std::string listing(int count) {
  Lcg rng;
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    // Starting at 100000 keeps the key at six digits up to the largest listing (149999 for 50,000
    // items), so the key adds the same length to each record.
    const std::string key = std::to_string(100000 + i);
    // Drawn ahead of the record because the title is used three times in it: as title, as
    // titleSort and inside the file path.
    const std::string title = words(rng, rng.in(1, 4));
    const int year = rng.in(1950, 2024);
    nlohmann::json roles = nlohmann::json::array();
    for (int r = 0; r < 2; ++r) {
      roles.push_back({{"tag", words(rng, 2)}});
    }
    // nlohmann::json turns a brace list made up of pairs that start with a string into an object,
    // and other lists into arrays. Genre needs its extra braces for this reason: they make it an
    // array of two objects. Braced lists are evaluated left to right, so the draws happen in the
    // order written.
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
                            {{"size", count},
                             {"allowSync", true},
                             {"identifier", "com.plexapp.plugins.library"},
                             {"librarySectionID", 1},
                             {"librarySectionTitle", "Movies"},
                             {"viewGroup", "movie"},
                             {"Metadata", std::move(items)}}}};
  // dump() without an indent writes compact text. nlohmann::json keeps object keys sorted, so the
  // fields appear in the bytes in alphabetical order, not in the order above.
  return answer.dump();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For an
// even count it returns the upper of the two middle values: with 10 pairs, index 5, the sixth
// smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// What the server client does with a listing: parse, read every entry, stamp it with the server.
QList<PlexMetadata> readListing(const std::string& bytes) {
  const nlohmann::json answer = nlohmann::json::parse(bytes);
  QList<PlexMetadata> read;
  // A reference into answer, so answer has to live until the loop ends. Since answer is const, []
  // cannot create a missing key: both must be present.
  const auto& list = answer["MediaContainer"]["Metadata"];
  read.reserve(qsizetype(list.size()));
  // Built once ahead of the loop, so the cost per entry is reading and stamping, not making these
  // strings again.
  const std::optional<QString> serverId = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f9012345678");
  const std::optional<QString> serverName = QStringLiteral("Living Room");
  for (const auto& entry : list) read.append(PlexMetadata::fromJson(entry).withServer(serverId, serverName));
  return read;
}

// Whatever work creates and drops inside its call is timed too. In main the parsed document and
// the record list are temporaries of the lambdas, so freeing them counts on both sides.
double elapsedMs(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main() {
  std::printf("Compares: reading a section listing into stamped records (parse + read + stamp) against a bare\n"
              "parse of the same bytes, in alternating pairs after a warm-up pair; load %.2f\n", bench::loadAverage());
  int verdict = 0;
  for (const int count : {1000, 10000, 50000}) {
    const std::string bytes = listing(count);
    std::vector<double> parse, read;
    // Collects the sizes of the results so that the timed work has a visible use and cannot be
    // optimised away.
    size_t sink = 0;
    // The first pair warms the allocator and the caches; it is not counted.
    sink += nlohmann::json::parse(bytes)["MediaContainer"]["Metadata"].size();
    sink += size_t(readListing(bytes).size());
    char label[64];
    std::snprintf(label, sizeof label, "%d items", count);
    bench::PairRatios ratios(label, kBound);
    for (int pair = 0; pair < kPairs; ++pair) {
      parse.push_back(elapsedMs([&] { sink += nlohmann::json::parse(bytes)["MediaContainer"]["Metadata"].size(); }));
      read.push_back(elapsedMs([&] { sink += size_t(readListing(bytes).size()); }));
      // The full read goes first and the bare parse second: 120 ms against 100 ms is a ratio of
      // 1.2, within kBound.
      ratios.add(read.back(), parse.back());
    }
    std::printf("%6d items (%5.1f MB): bare parse median %7.1f ms best %7.1f | parse + read + stamp median %7.1f ms "
                "best %7.1f\n",
                count, bytes.size() / 1e6, median(parse), *std::min_element(parse.begin(), parse.end()), median(read),
                *std::min_element(read.begin(), read.end()));
    const int code = ratios.report();
    // The 1,000-item ratio is reported but leaves the exit code alone; the two larger sizes are
    // combined, so a good result at one cannot hide a bad one at the other.
    if (count >= 10000) verdict = bench::worst({verdict, code});
    // Each parse or read adds count, so 1,000 items give 22 * 1,000 = 22,000 with the warm-up
    // pair. Zero would mean that no entries were read.
    if (sink == 0) return 2;
  }
  return verdict;
}
