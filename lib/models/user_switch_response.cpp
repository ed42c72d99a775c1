/*
 * Reads the answer to a user switch into a typed record and writes such a record back as JSON.
 * Both fromJson overloads go through one template, so plain and ordered JSON follow the same rules
 * for required, defaulted and optional fields. A failed check throws out of the reader, so a
 * half-filled record is not returned. The profile part is delegated to PlexUserProfile in both
 * directions.
 */
#include "models/user_switch_response.h"

#include "models/account_json.h"

namespace {
template <class J>
UserSwitchResponse readSwitch(const J& json) {
  using R = AccountJson;
  // Checked first, because the field reader below expects an object; the text names the answer in
  // the failure.
  R::requireObject(json, "A user switch answer");
  const JsonFields<J> f(json, R::record);
  UserSwitchResponse r;
  r.id = f.requiredStrictInt("id");
  r.uuid = f.requiredText("uuid");
  // An absent username becomes an empty string, so the record does not tell absent from empty. The
  // same holds for email, scrobbleTypes and country.
  r.username = f.text("username").value_or(QString());
  r.title = f.requiredText("title");
  r.email = f.text("email").value_or(QString());
  // Stays optional, which keeps an absent value apart from an empty one.
  r.friendlyName = f.text("friendlyName");
  r.locale = f.text("locale");
  r.confirmed = f.requiredStrictFlag("confirmed");
  r.joinedAt = f.requiredStrictInt("joinedAt");
  r.emailOnlyAuth = f.requiredStrictFlag("emailOnlyAuth");
  r.hasPassword = f.requiredStrictFlag("hasPassword");
  r.isProtected = f.requiredStrictFlag("protected");
  r.thumb = f.requiredText("thumb");
  r.authToken = f.requiredText("authToken");
  // Three states are possible here: true, false and not given. A plain bool would lose the last
  // one.
  r.mailingListActive = f.strictFlag("mailingListActive");
  r.scrobbleTypes = f.text("scrobbleTypes").value_or(QString());
  r.country = f.text("country").value_or(QString());
  r.restricted = f.requiredStrictFlag("restricted");
  r.anonymous = f.strictFlag("anonymous");
  r.home = f.requiredStrictFlag("home");
  r.guest = f.requiredStrictFlag("guest");
  r.homeSize = f.requiredStrictInt("homeSize");
  r.homeAdmin = f.requiredStrictFlag("homeAdmin");
  r.maxHomeSize = f.requiredStrictInt("maxHomeSize");
  // The profile reader gets the whole answer, not a member of it, whereas toJson places the
  // profile's fields under the key "profile".
  r.profile = PlexUserProfile::fromJson(json);
  r.twoFactorEnabled = f.requiredStrictFlag("twoFactorEnabled");
  r.backupCodesCreated = f.requiredStrictFlag("backupCodesCreated");
  r.attributionPartner = f.text("attributionPartner");
  return r;
}
}  // namespace

UserSwitchResponse UserSwitchResponse::fromJson(const nlohmann::json& json) { return readSwitch(json); }
UserSwitchResponse UserSwitchResponse::fromJson(const nlohmann::ordered_json& json) { return readSwitch(json); }

// Keys come out in the order they are assigned here. The result contains authToken in plain text,
// so it must be handled as a credential.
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
