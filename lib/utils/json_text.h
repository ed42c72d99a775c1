#pragma once
// JSON kept as text (stored preferences) and JSON values shown as text.
#include <QString>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

// The deepest nesting of lists and objects accepted from outside: copying, comparing or
// freeing a value recurses once per level, so a small answer nested far deeper would
// overflow the stack.
inline constexpr int kMaxJsonNesting = 512;
// Whether the JSON text nests lists and objects deeper than `limit` (brackets inside strings
// do not count). Linear, without parsing.
bool jsonNestsDeeperThan(const char* begin, const char* end, int limit = kMaxJsonNesting);

// Where the first entries of a list stand in a JSON text, without parsing it: the list is the
// member reached by `path` from the top object (each name a member of the object before, the
// last one the list), and [begin, end) covers its first `count` entries with the commas
// between them; `entries` may be fewer when the list is shorter, and `more` says whether the
// list goes on after them. Nothing when the text does not hold such a list there, or is cut
// short before those entries end. Entries are not checked: the text still has to be parsed
// whole before it is trusted.
struct JsonListSlice {
  std::size_t begin = 0;
  std::size_t end = 0;
  int entries = 0;
  bool more = false;
};
std::optional<JsonListSlice> leadingListEntries(std::string_view text, std::initializer_list<std::string_view> path,
                                                int count);

// The text parsed as JSON, members in their written order; nothing when it is not JSON.
std::optional<nlohmann::ordered_json> parseJsonText(const QString& text);
// The value written without spaces.
QString compactJson(const nlohmann::ordered_json& json);
// A string value as it is; any other value in its JSON form.
QString jsonValueText(const nlohmann::json& value);
QString jsonValueText(const nlohmann::ordered_json& value);
