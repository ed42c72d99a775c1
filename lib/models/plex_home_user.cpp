/*
 * Converts home users between JSON and PlexHomeUser. Both fromJson overloads run one template that
 * rejects a non-object before it reads any field, then falls back to the struct's own defaults or
 * leaves an optional empty. toJson writes the same keys in the order they are read.
 */
#include "models/plex_home_user.h"

#include "models/account_json.h"

namespace {
template <class J>
PlexHomeUser readHomeUser(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A home user");
  const JsonFields<J> f(json, R::record);
  PlexHomeUser u;
  u.id = f.intFromNumber("id").value_or(0);
  u.uuid = f.text("uuid").value_or(QString());
  // A title that was not sent becomes "Unknown" here, and toJson then writes that word like a real
  // title; a missing username stays empty instead.
  u.title = f.text("title").value_or(QStringLiteral("Unknown"));
  u.username = f.text("username");
  u.email = f.text("email");
  u.friendlyName = f.text("friendlyName");
  u.thumb = f.text("thumb").value_or(QString());
  u.hasPassword = f.strictFlag("hasPassword").value_or(false);
  u.restricted = f.strictFlag("restricted").value_or(false);
  u.updatedAt = f.intFromNumber("updatedAt");
  u.admin = f.strictFlag("admin").value_or(false);
  u.guest = f.strictFlag("guest").value_or(false);
  u.isProtected = f.strictFlag("protected").value_or(false);
  return u;
}
}  // namespace

// An empty friendly name counts as unset: "" with the title "Ann" gives "Ann".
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
