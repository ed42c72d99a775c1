/*
 * Converts user preferences between JSON and the record. Reading accepts the fields either wrapped
 * in "profile" or bare, and fills gaps with defaults; writing offers both forms, with the wrapped
 * one built from the bare one.
 */
#include "models/plex_user_profile.h"

#include "models/account_json.h"

namespace {
template <class J>
PlexUserProfile readProfile(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A user profile");
  const auto inner = json.find("profile");
  // If "profile" is missing, null or otherwise not an object, the fields are looked up in the
  // outer object.
  const J& o = inner != json.end() && inner->is_object() ? *inner : json;
  const JsonFields<J> f(o, R::record);
  PlexUserProfile p;
  // The fallbacks here repeat the member initialisers in the header, so the two must be changed
  // together for an empty object to equal a default record.
  p.autoSelectAudio = f.strictFlag("autoSelectAudio").value_or(true);
  p.defaultAudioAccessibility = f.strictInt("defaultAudioAccessibility").value_or(0);
  p.defaultAudioLanguage = f.text("defaultAudioLanguage");
  // Language values have no fallback: they stay optional, which keeps an absent list apart from an
  // empty one.
  p.defaultAudioLanguages = R::textList(f, "defaultAudioLanguages");
  p.defaultSubtitleLanguage = f.text("defaultSubtitleLanguage");
  p.defaultSubtitleLanguages = R::textList(f, "defaultSubtitleLanguages");
  p.autoSelectSubtitle = f.strictInt("autoSelectSubtitle").value_or(0);
  p.defaultSubtitleAccessibility = f.strictInt("defaultSubtitleAccessibility").value_or(0);
  p.defaultSubtitleForced = f.strictInt("defaultSubtitleForced").value_or(1);
  p.watchedIndicator = f.strictInt("watchedIndicator").value_or(1);
  p.mediaReviewsVisibility = f.strictInt("mediaReviewsVisibility").value_or(0);
  p.mediaReviewsLanguages = R::textList(f, "mediaReviewsLanguages");
  return p;
}
}  // namespace

PlexUserProfile PlexUserProfile::fromJson(const nlohmann::json& json) { return readProfile(json); }
PlexUserProfile PlexUserProfile::fromJson(const nlohmann::ordered_json& json) { return readProfile(json); }

nlohmann::ordered_json PlexUserProfile::fieldsJson() const {
  using R = AccountJson;
  // An ordered_json keeps the order of insertion, so the order of these assignments is the order
  // of the keys in the output.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["autoSelectAudio"] = autoSelectAudio;
  j["defaultAudioAccessibility"] = defaultAudioAccessibility;
  j["defaultAudioLanguage"] = jsonValue(defaultAudioLanguage);
  j["defaultAudioLanguages"] = R::writeTextList(defaultAudioLanguages);
  j["defaultSubtitleLanguage"] = jsonValue(defaultSubtitleLanguage);
  j["defaultSubtitleLanguages"] = R::writeTextList(defaultSubtitleLanguages);
  j["autoSelectSubtitle"] = autoSelectSubtitle;
  j["defaultSubtitleAccessibility"] = defaultSubtitleAccessibility;
  j["defaultSubtitleForced"] = defaultSubtitleForced;
  j["watchedIndicator"] = watchedIndicator;
  j["mediaReviewsVisibility"] = mediaReviewsVisibility;
  j["mediaReviewsLanguages"] = R::writeTextList(mediaReviewsLanguages);
  return j;
}

nlohmann::ordered_json PlexUserProfile::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["profile"] = fieldsJson();
  return j;
}
