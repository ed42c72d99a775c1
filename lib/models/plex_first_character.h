#pragma once
// A first-letter bucket of a library section.
#include <QString>
#include <nlohmann/json_fwd.hpp>

struct PlexFirstCharacter {
  QString title;    // empty when absent
  qint64 size = 0;  // a JSON integer; 0 when absent

  // Throws RecordReadError when "size" is not an integer or "key"/"title" not text.
  static PlexFirstCharacter fromJson(const nlohmann::json& object);
  static PlexFirstCharacter fromJson(const nlohmann::ordered_json& object);

  bool operator==(const PlexFirstCharacter&) const = default;
};
