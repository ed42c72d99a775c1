#include "models/user_switch_response.h"

#include "models/account_json.h"

namespace {
template <class J>
UserSwitchResponse readSwitch(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A user switch answer");
  UserSwitchResponse r;
  r.id = R::requiredStrictInteger(json, "id");
  r.uuid = R::requiredText(json, "uuid");
  r.username = R::text(json, "username").value_or(QString());
  r.title = R::requiredText(json, "title");
  r.email = R::text(json, "email").value_or(QString());
  r.friendlyName = R::text(json, "friendlyName");
  r.locale = R::text(json, "locale");
  r.confirmed = R::requiredFlag(json, "confirmed");
  r.joinedAt = R::requiredStrictInteger(json, "joinedAt");
  r.emailOnlyAuth = R::requiredFlag(json, "emailOnlyAuth");
  r.hasPassword = R::requiredFlag(json, "hasPassword");
  r.isProtected = R::requiredFlag(json, "protected");
  r.thumb = R::requiredText(json, "thumb");
  r.authToken = R::requiredText(json, "authToken");
  r.mailingListActive = R::flag(json, "mailingListActive");
  r.scrobbleTypes = R::text(json, "scrobbleTypes").value_or(QString());
  r.country = R::text(json, "country").value_or(QString());
  r.restricted = R::requiredFlag(json, "restricted");
  r.anonymous = R::flag(json, "anonymous");
  r.home = R::requiredFlag(json, "home");
  r.guest = R::requiredFlag(json, "guest");
  r.homeSize = R::requiredStrictInteger(json, "homeSize");
  r.homeAdmin = R::requiredFlag(json, "homeAdmin");
  r.maxHomeSize = R::requiredStrictInteger(json, "maxHomeSize");
  r.profile = PlexUserProfile::fromJson(json);
  r.twoFactorEnabled = R::requiredFlag(json, "twoFactorEnabled");
  r.backupCodesCreated = R::requiredFlag(json, "backupCodesCreated");
  r.attributionPartner = R::text(json, "attributionPartner");
  return r;
}
}  // namespace

UserSwitchResponse UserSwitchResponse::fromJson(const nlohmann::json& json) { return readSwitch(json); }
UserSwitchResponse UserSwitchResponse::fromJson(const nlohmann::ordered_json& json) { return readSwitch(json); }

nlohmann::ordered_json UserSwitchResponse::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["uuid"] = jsonValue(uuid);
  j["username"] = jsonValue(username);
  j["title"] = jsonValue(title);
  j["email"] = jsonValue(email);
  j["friendlyName"] = jsonValue(friendlyName);
  j["locale"] = jsonValue(locale);
  j["confirmed"] = confirmed;
  j["joinedAt"] = joinedAt;
  j["emailOnlyAuth"] = emailOnlyAuth;
  j["hasPassword"] = hasPassword;
  j["protected"] = isProtected;
  j["thumb"] = jsonValue(thumb);
  j["authToken"] = jsonValue(authToken);
  j["mailingListActive"] = jsonValue(mailingListActive);
  j["scrobbleTypes"] = jsonValue(scrobbleTypes);
  j["country"] = jsonValue(country);
  j["restricted"] = restricted;
  j["anonymous"] = jsonValue(anonymous);
  j["home"] = home;
  j["guest"] = guest;
  j["homeSize"] = homeSize;
  j["homeAdmin"] = homeAdmin;
  j["maxHomeSize"] = maxHomeSize;
  j["profile"] = profile.fieldsJson();
  j["twoFactorEnabled"] = twoFactorEnabled;
  j["backupCodesCreated"] = backupCodesCreated;
  j["attributionPartner"] = jsonValue(attributionPartner);
  return j;
}
