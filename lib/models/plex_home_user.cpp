#include "models/plex_home_user.h"

#include "models/account_json.h"

namespace {
template <class J>
PlexHomeUser readHomeUser(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A home user");
  PlexHomeUser u;
  u.id = R::integerFromNumber(json, "id").value_or(0);
  u.uuid = R::text(json, "uuid").value_or(QString());
  u.title = R::text(json, "title").value_or(QStringLiteral("Unknown"));
  u.username = R::text(json, "username");
  u.email = R::text(json, "email");
  u.friendlyName = R::text(json, "friendlyName");
  u.thumb = R::text(json, "thumb").value_or(QString());
  u.hasPassword = R::flag(json, "hasPassword").value_or(false);
  u.restricted = R::flag(json, "restricted").value_or(false);
  u.updatedAt = R::integerFromNumber(json, "updatedAt");
  u.admin = R::flag(json, "admin").value_or(false);
  u.guest = R::flag(json, "guest").value_or(false);
  u.isProtected = R::flag(json, "protected").value_or(false);
  return u;
}
}  // namespace

QString PlexHomeUser::displayName() const {
  return friendlyName && !friendlyName->isEmpty() ? *friendlyName : title;
}

PlexHomeUser PlexHomeUser::fromJson(const nlohmann::json& json) { return readHomeUser(json); }
PlexHomeUser PlexHomeUser::fromJson(const nlohmann::ordered_json& json) { return readHomeUser(json); }

nlohmann::ordered_json PlexHomeUser::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["uuid"] = jsonValue(uuid);
  j["title"] = jsonValue(title);
  j["username"] = jsonValue(username);
  j["email"] = jsonValue(email);
  j["friendlyName"] = jsonValue(friendlyName);
  j["thumb"] = jsonValue(thumb);
  j["hasPassword"] = hasPassword;
  j["restricted"] = restricted;
  j["updatedAt"] = jsonValue(updatedAt);
  j["admin"] = admin;
  j["guest"] = guest;
  j["protected"] = isProtected;
  return j;
}
