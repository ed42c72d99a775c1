#pragma once
// The events the overlay sends back (media keys, the overlay's buttons), decoded from the
// maps of the package's event channel.
#include <QString>
#include <QVariant>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace mediora {

// A map the decoder cannot take: not a map, or an unknown "type".
class MediaEventArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A key of the wrong kind: a "type" that is not text, a missing or non-numeric number.
class MediaEventTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MediaControlEvent {
  enum class Type { play, pause, stop, togglePlayPause, next, previous, seek, skipForward, skipBackward, setSpeed };

  Type type = Type::play;
  std::chrono::milliseconds position{0};             // seek
  std::optional<std::chrono::milliseconds> interval;  // skipForward, skipBackward
  double speed = 1.0;                                 // setSpeed

  static MediaControlEvent of(Type type) { return MediaControlEvent{type, {}, {}, 1.0}; }
  static MediaControlEvent seekTo(std::chrono::milliseconds position) {
    return MediaControlEvent{Type::seek, position, {}, 1.0};
  }

  // Decodes one event map; throws MediaEventArgumentError or MediaEventTypeError.
  static MediaControlEvent fromMap(const QVariant& value);

  // Same type and, where the type has one, the same payload.
  bool operator==(const MediaControlEvent& other) const;
  // For logs: "PlayEvent()", "SeekEvent(position: 12346ms)", "SetSpeedEvent(speed: 1.5)".
  QString toString() const;
};

// Seconds from the channel as whole milliseconds, rounded half away from zero.
std::chrono::milliseconds millisecondsFromSeconds(double seconds);

}  // namespace mediora

Q_DECLARE_METATYPE(mediora::MediaControlEvent)
