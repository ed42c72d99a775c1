#include "models/plex_user_profile.h"

#include "models/account_json.h"

namespace {
template <class J>
PlexUserProfile readProfile(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A user profile");
  const auto inner = json.find("profile");
  const J& o = inner != json.end() && inner->is_object() ? *inner : json;
  PlexUserProfile p;
  p.autoSelectAudio = R::flag(o, "autoSelectAudio").value_or(true);
  p.defaultAudioAccessibility = R::strictInteger(o, "defaultAudioAccessibility").value_or(0);
  p.defaultAudioLanguage = R::text(o, "defaultAudioLanguage");
  p.defaultAudioLanguages = R::textList(o, "defaultAudioLanguages");
  p.defaultSubtitleLanguage = R::text(o, "defaultSubtitleLanguage");
  p.defaultSubtitleLanguages = R::textList(o, "defaultSubtitleLanguages");
  p.autoSelectSubtitle = R::strictInteger(o, "autoSelectSubtitle").value_or(0);
  p.defaultSubtitleAccessibility = R::strictInteger(o, "defaultSubtitleAccessibility").value_or(0);
  p.defaultSubtitleForced = R::strictInteger(o, "defaultSubtitleForced").value_or(1);
  p.watchedIndicator = R::strictInteger(o, "watchedIndicator").value_or(1);
  p.mediaReviewsVisibility = R::strictInteger(o, "mediaReviewsVisibility").value_or(0);
  p.mediaReviewsLanguages = R::textList(o, "mediaReviewsLanguages");
  return p;
}
}  // namespace

PlexUserProfile PlexUserProfile::fromJson(const nlohmann::json& json) { return readProfile(json); }
PlexUserProfile PlexUserProfile::fromJson(const nlohmann::ordered_json& json) { return readProfile(json); }

nlohmann::ordered_json PlexUserProfile::fieldsJson() const {
  using R = AccountJson;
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
