#pragma once
// A user's playback and display preferences as the account service sends them; the
// player's track selection interprets the numbers.
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexUserProfile {
  bool autoSelectAudio = true;
  qint64 defaultAudioAccessibility = 0;
  std::optional<QString> defaultAudioLanguage;
  std::optional<QStringList> defaultAudioLanguages;
  std::optional<QString> defaultSubtitleLanguage;
  std::optional<QStringList> defaultSubtitleLanguages;
  qint64 autoSelectSubtitle = 0;
  qint64 defaultSubtitleAccessibility = 0;
  qint64 defaultSubtitleForced = 1;
  qint64 watchedIndicator = 1;
  qint64 mediaReviewsVisibility = 0;
  std::optional<QStringList> mediaReviewsLanguages;

  // Reads the fields from the member "profile" when it is an object, else from the object
  // itself. Throws std::invalid_argument on a wrongly typed value (a real where an integer
  // belongs, a non-text in a language list).
  static PlexUserProfile fromJson(const nlohmann::json& json);
  static PlexUserProfile fromJson(const nlohmann::ordered_json& json);
  // {"profile": {the 12 fields}}.
  nlohmann::ordered_json toJson() const;
  // The 12 fields without the wrapper.
  nlohmann::ordered_json fieldsJson() const;

  bool operator==(const PlexUserProfile&) const = default;
};
