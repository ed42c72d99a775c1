/*
 * Reads a home and its users from either JSON type, looks users up in list order and writes the
 * home back. The home's own fields may be absent, but the user list must be there.
 */
#include "models/plex_home.h"

#include "models/account_json.h"
#include "models/list_entries.h"

namespace {
template <class J>
PlexHome readHome(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A home");
  const JsonFields<J> f(json, R::record);
  PlexHome h;
  h.id = f.intFromNumber("id").value_or(0);
  h.name = f.text("name").value_or(QString());
  h.guestUserID = f.intFromNumber("guestUserID");
  h.guestUserUUID = f.text("guestUserUUID").value_or(QString());
  h.guestEnabled = f.strictFlag("guestEnabled").value_or(false);
  h.subscription = f.strictFlag("subscription").value_or(false);
  const J* users = f.get("users");
  // An empty list passes and gives a home without users.
  if (!users || !users->is_array()) R::fail("users", "a list");
  // Only RecordReadError skips a user; any other exception ends the whole read. Skipped users are
  // gone from the record, so toJson does not write them back.
  h.users = readListEntries<PlexHomeUser>(*users, "home user",
                                          [](const J& element) { return PlexHomeUser::fromJson(element); });
  return h;
}
}  // namespace

std::optional<PlexHomeUser> PlexHome::adminUser() const {
  for (const PlexHomeUser& u : users) {
    // The result is a copy, so changing it does not alter the user held in the list.
    if (u.admin) return u;
  }
  return std::nullopt;
}

std::optional<PlexHomeUser> PlexHome::getUserByUUID(const QString& uuid) const {
  for (const PlexHomeUser& u : users) {
    if (u.uuid == uuid) return u;
  }
  return std::nullopt;
}

PlexHome PlexHome::fromJson(const nlohmann::json& json) { return readHome(json); }
PlexHome PlexHome::fromJson(const nlohmann::ordered_json& json) { return readHome(json); }

nlohmann::ordered_json PlexHome::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["name"] = jsonValue(name);
  j["guestUserID"] = jsonValue(guestUserID);
  j["guestUserUUID"] = jsonValue(guestUserUUID);
  j["guestEnabled"] = guestEnabled;
  j["subscription"] = subscription;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PlexHomeUser& u : users) list.push_back(u.toJson());
  j["users"] = std::move(list);
  return j;
}
