#pragma once
// The labels of player tracks in the audio and subtitle sheets: title, upper-case language,
// codec name and (audio) channel count joined by " · ", else "Audio Track N" / "Track N".
#include <QString>
#include <optional>

class TrackLabelBuilder {
 public:
  static QString buildAudioLabel(std::optional<int> channels, const std::optional<QString>& codec, int index,
                                 const std::optional<QString>& language, const std::optional<QString>& title);
  static QString buildSubtitleLabel(const std::optional<QString>& codec, int index,
                                    const std::optional<QString>& language, const std::optional<QString>& title);
};
