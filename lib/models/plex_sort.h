#pragma once
// One sort option of a library section.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexSort {
  QString key;
  std::optional<QString> descKey;
  QString title;
  std::optional<QString> defaultDirection;

  // Throws RecordReadError when the object does not fit.
  static PlexSort fromJson(const nlohmann::json& object);
  static PlexSort fromJson(const nlohmann::ordered_json& object);
  // The sort parameter: `key` ascending; `descKey`, else `key` + ":desc", descending.
  QString getSortKey(bool descending) const;
  bool isDefaultDescending() const;
  QString toString() const;

  // Sorts are equal when their keys are.
  bool operator==(const PlexSort& other) const { return key == other.key; }
};
