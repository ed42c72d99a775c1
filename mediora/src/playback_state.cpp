/*
 * Converts the play state to and from its channel name and packs state, position and speed into
 * the channel map. The map carries whole seconds, while equality, hash and log text keep the
 * milliseconds.
 */
#include "mediora/src/playback_state.h"

#include <QHashFunctions>
#include <QVariantMap>

namespace mediora {

QString playbackStateName(PlaybackState state) {
  switch (state) {
    case PlaybackState::playing: return QStringLiteral("playing");
    case PlaybackState::paused: return QStringLiteral("paused");
    case PlaybackState::stopped: return QStringLiteral("stopped");
  }
  // A value outside the enumerators reads as paused, the struct's own default.
  return QStringLiteral("paused");
}

std::optional<PlaybackState> playbackStateFromName(const QString& name) {
  // The match is exact, including case; any other name gives no value.
  for (PlaybackState s : {PlaybackState::playing, PlaybackState::paused, PlaybackState::stopped})
    if (playbackStateName(s) == name) return s;
  return std::nullopt;
}

double wholeSeconds(std::chrono::milliseconds duration) {
  // The cast cuts toward zero: 12999 ms give 12.0.
  return double(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

QVariantMap MediaPlaybackState::toMap() const {
  return {{QStringLiteral("state"), playbackStateName(state)},
          {QStringLiteral("position"), wholeSeconds(position)},
          {QStringLiteral("speed"), speed}};
}

QString MediaPlaybackState::toString() const {
  return QStringLiteral("MediaPlaybackState(state: %1, position: %2ms, speed: %3)")
      .arg(playbackStateName(state))
      .arg(position.count())
      .arg(speed);
}

size_t qHash(const MediaPlaybackState& state, size_t seed) {
  // Covers the same three fields as the defaulted equality, so equal states hash alike.
  return qHashMulti(seed, int(state.state), qint64(state.position.count()), state.speed);
}

}  // namespace mediora
