/*
 * Reads one player option from either JSON type through a shared template, so both overloads apply
 * the same checks, and writes it back under the same three keys.
 */
#include "models/mpv_config_entry.h"

#include "models/account_json.h"

namespace {
template <class J>
MpvConfigEntry readEntry(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A player option");
  const JsonFields<J> f(json, R::record);
  return {f.requiredText("key"), f.requiredText("value"), f.strictFlag("isEnabled").value_or(true)};
}

}  // namespace

MpvConfigEntry MpvConfigEntry::fromJson(const nlohmann::json& json) { return readEntry(json); }
MpvConfigEntry MpvConfigEntry::fromJson(const nlohmann::ordered_json& json) { return readEntry(json); }

nlohmann::ordered_json MpvConfigEntry::toJson() const {
  // An ordered object keeps insertion order, so the keys come out as key, value, isEnabled.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["key"] = key.toStdString();
  j["value"] = value.toStdString();
  j["isEnabled"] = isEnabled;
  return j;
}
