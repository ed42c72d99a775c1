#include "models/plex_home.h"

#include "models/account_json.h"

namespace {
template <class J>
PlexHome readHome(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A home");
  PlexHome h;
  h.id = R::integerFromNumber(json, "id").value_or(0);
  h.name = R::text(json, "name").value_or(QString());
  h.guestUserID = R::integerFromNumber(json, "guestUserID");
  h.guestUserUUID = R::text(json, "guestUserUUID").value_or(QString());
  h.guestEnabled = R::flag(json, "guestEnabled").value_or(false);
  h.subscription = R::flag(json, "subscription").value_or(false);
  const J* users = R::member(json, "users");
  if (!users || !users->is_array()) R::fail("users", "a list");
  for (const auto& element : *users) h.users.append(PlexHomeUser::fromJson(element));
  return h;
}
}  // namespace

std::optional<PlexHomeUser> PlexHome::adminUser() const {
  for (const PlexHomeUser& u : users) {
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
