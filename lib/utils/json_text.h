#pragma once
// JSON kept as text (stored preferences) and JSON values shown as text.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The deepest nesting of lists and objects accepted from outside: copying, comparing or
// freeing a value recurses once per level, so a small answer nested far deeper would
// overflow the stack.
inline constexpr int kMaxJsonNesting = 512;
// Whether the JSON text nests lists and objects deeper than `limit` (brackets inside strings
// do not count). Linear, without parsing.
bool jsonNestsDeeperThan(const char* begin, const char* end, int limit = kMaxJsonNesting);

// The text parsed as JSON, members in their written order; nothing when it is not JSON.
std::optional<nlohmann::ordered_json> parseJsonText(const QString& text);
// The value written without spaces.
QString compactJson(const nlohmann::ordered_json& json);
// A string value as it is; any other value in its JSON form.
QString jsonValueText(const nlohmann::json& value);
QString jsonValueText(const nlohmann::ordered_json& value);
