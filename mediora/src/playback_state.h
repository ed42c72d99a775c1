#pragma once
// The overlay's play state and the playback state shown in it.
#include <QString>
#include <chrono>
#include <optional>

namespace mediora {

enum class PlaybackState { playing, paused, stopped };

// The value name that travels on the channel ("playing", "paused", "stopped").
QString playbackStateName(PlaybackState state);
std::optional<PlaybackState> playbackStateFromName(const QString& name);

struct MediaPlaybackState {
  PlaybackState state = PlaybackState::paused;
  std::chrono::milliseconds position{0};
  double speed = 1.0;

  bool operator==(const MediaPlaybackState&) const = default;
  // The channel map: "state", "position" (whole seconds as a double), "speed".
  QVariantMap toMap() const;
  // For logs only.
  QString toString() const;
};
size_t qHash(const MediaPlaybackState& state, size_t seed = 0);

// Whole seconds of a duration, the fraction dropped, as the channel's double.
double wholeSeconds(std::chrono::milliseconds duration);

}  // namespace mediora
