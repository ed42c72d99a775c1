#pragma once
// The account's home with its users, as the account service answers for the home users.
#include "models/plex_home_user.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexHome {
  qint64 id = 0;
  QString name;
  std::optional<qint64> guestUserID;
  QString guestUserUUID;
  bool guestEnabled = false;
  bool subscription = false;
  QList<PlexHomeUser> users;

  // The first admin user, in list order.
  std::optional<PlexHomeUser> adminUser() const;
  // The first user whose uuid equals the text exactly.
  std::optional<PlexHomeUser> getUserByUUID(const QString& uuid) const;

  // Throws std::invalid_argument when "users" is missing or not a list, or any value has
  // the wrong type.
  static PlexHome fromJson(const nlohmann::json& json);
  static PlexHome fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexHome&) const = default;
};
