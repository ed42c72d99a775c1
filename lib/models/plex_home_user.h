#pragma once
// One member of the account's home, as the account service lists it.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexHomeUser {
  qint64 id = 0;
  QString uuid;
  QString title = QStringLiteral("Unknown");
  std::optional<QString> username;
  std::optional<QString> email;
  std::optional<QString> friendlyName;
  QString thumb;
  bool hasPassword = false;
  bool restricted = false;
  std::optional<qint64> updatedAt;
  bool admin = false;
  bool guest = false;
  bool isProtected = false;  // JSON key "protected"

  // The friendly name when set, else the title.
  QString displayName() const;

  // Throws std::invalid_argument when the value is not an object or a value has the wrong type.
  static PlexHomeUser fromJson(const nlohmann::json& json);
  static PlexHomeUser fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexHomeUser&) const = default;
};
