#pragma once
// JSON kept as text (stored preferences) and JSON values shown as text.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The text parsed as JSON, members in their written order; nothing when it is not JSON.
std::optional<nlohmann::ordered_json> parseJsonText(const QString& text);
// The value written without spaces.
QString compactJson(const nlohmann::ordered_json& json);
// A string value as it is; any other value in its JSON form.
QString jsonValueText(const nlohmann::json& value);
QString jsonValueText(const nlohmann::ordered_json& value);
