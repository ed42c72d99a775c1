#pragma once
// A filter of a library section and one of its choices.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexFilter {
  QString filter;                          // empty when absent
  QString filterType = QStringLiteral("string");
  QString key;                             // empty when absent
  QString title;                           // empty when absent
  QString type = QStringLiteral("filter");

  // Throws RecordReadError when a present value is not text.
  static PlexFilter fromJson(const nlohmann::json& object);
  static PlexFilter fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexFilter&) const = default;
};

struct PlexFilterValue {
  QString key;    // empty when absent
  QString title;  // empty when absent
  std::optional<QString> type;

  static PlexFilterValue fromJson(const nlohmann::json& object);
  static PlexFilterValue fromJson(const nlohmann::ordered_json& object);
  // "key" and "title" always, "type" only when set.
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexFilterValue&) const = default;
};
