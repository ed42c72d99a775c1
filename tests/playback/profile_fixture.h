#pragma once
// A home user's track preferences, as the playback tests need them.
#include "models/plex_user_profile.h"

#include <optional>

inline PlexUserProfile trackProfile(std::optional<QString> audio, qint64 autoSubtitle, std::optional<QString> subtitle,
                                    qint64 accessibility = 0, qint64 forced = 0) {
  PlexUserProfile p;
  p.defaultAudioLanguage = audio;
  p.autoSelectSubtitle = autoSubtitle;
  p.defaultSubtitleLanguage = subtitle;
  p.defaultSubtitleAccessibility = accessibility;
  p.defaultSubtitleForced = forced;
  return p;
}
