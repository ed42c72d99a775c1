#pragma once
// The account service's answer when the application switches to another home user. Its
// authToken is the access token of that user: a credential, saved only through the
// credentials store.
#include "models/plex_user_profile.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct UserSwitchResponse {
  qint64 id = 0;
  QString uuid;
  QString username;
  QString title;
  QString email;
  std::optional<QString> friendlyName;
  std::optional<QString> locale;
  bool confirmed = false;
  qint64 joinedAt = 0;
  bool emailOnlyAuth = false;
  bool hasPassword = false;
  bool isProtected = false;  // JSON key "protected"
  QString thumb;
  QString authToken;
  std::optional<bool> mailingListActive;
  QString scrobbleTypes;
  QString country;
  bool restricted = false;
  std::optional<bool> anonymous;
  bool home = false;
  bool guest = false;
  qint64 homeSize = 0;
  bool homeAdmin = false;
  qint64 maxHomeSize = 0;
  PlexUserProfile profile;
  bool twoFactorEnabled = false;
  bool backupCodesCreated = false;
  std::optional<QString> attributionPartner;

  // Throws std::invalid_argument for a missing required value or a wrongly typed one.
  static UserSwitchResponse fromJson(const nlohmann::json& json);
  static UserSwitchResponse fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const UserSwitchResponse&) const = default;
};
