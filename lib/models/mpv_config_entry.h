#pragma once
// A player option of the user's own: a libmpv property and its value, switchable on and off.
#include <QString>
#include <nlohmann/json_fwd.hpp>

struct MpvConfigEntry {
  QString key;
  QString value;
  bool isEnabled = true;

  MpvConfigEntry copyWith(bool enabled) const { return {key, value, enabled}; }

  // "key" and "value" must be texts; "isEnabled" a boolean, true when absent or null.
  // Throws std::invalid_argument otherwise.
  static MpvConfigEntry fromJson(const nlohmann::json& json);
  static MpvConfigEntry fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const MpvConfigEntry&) const = default;
};
