/*
 * Decodes a channel map into a typed event, and compares and prints such events. The "type" word
 * is looked up in one table, then only the field belonging to that type is read, so surplus keys
 * are ignored. The same table supplies the names for log output. Bad input leaves as one of two
 * exception kinds, which the event stream turns into its failure signal.
 */
#include "mediora/src/media_control_event.h"

#include <QVariantMap>
#include <cmath>

namespace mediora {

namespace {

using Type = MediaControlEvent::Type;

struct TypeName {
  Type type;
  const char* word;
  const char* className;
};

// Each type needs its row: without one, fromMap rejects the word as unknown and toString prints no
// name before the brackets.
constexpr TypeName kTypes[] = {
    {Type::play, "play", "PlayEvent"},
    {Type::pause, "pause", "PauseEvent"},
    {Type::stop, "stop", "StopEvent"},
    {Type::togglePlayPause, "togglePlayPause", "TogglePlayPauseEvent"},
    {Type::next, "next", "NextTrackEvent"},
    {Type::previous, "previous", "PreviousTrackEvent"},
    {Type::seek, "seek", "SeekEvent"},
    {Type::skipForward, "skipForward", "SkipForwardEvent"},
    {Type::skipBackward, "skipBackward", "SkipBackwardEvent"},
    {Type::setSpeed, "setSpeed", "SetSpeedEvent"},
};

// Checks the stored type rather than convertibility, so the text "12" and a bool are refused
// although QVariant could convert them.
bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

double requiredNumber(const QVariantMap& map, const QString& key) {
  // A missing key yields an invalid QVariant, which fails the number test and throws like a wrong
  // type.
  const QVariant value = map.value(key);
  if (!isNumber(value)) throw MediaEventTypeError(("Missing or non-numeric \"" + key + "\"").toStdString());
  return value.toDouble();
}

std::optional<std::chrono::milliseconds> optionalInterval(const QVariantMap& map) {
  const QVariant value = map.value(QStringLiteral("interval"));
  // An absent or null interval is allowed and stays empty, unlike position and speed, which must
  // be present.
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (!isNumber(value)) throw MediaEventTypeError("Non-numeric \"interval\"");
  return millisecondsFromSeconds(value.toDouble());
}

}  // namespace

std::chrono::milliseconds millisecondsFromSeconds(double seconds) {
  // 12.3456 seconds become 12345.6 and round to 12346 ms.
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

MediaControlEvent MediaControlEvent::fromMap(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) throw MediaEventArgumentError("Invalid event format");
  const QVariantMap map = value.toMap();
  const QVariant typeValue = map.value(QStringLiteral("type"));
  if (typeValue.typeId() != QMetaType::QString) throw MediaEventTypeError("Event \"type\" is not text");
  const QString word = typeValue.toString();
  for (const TypeName& entry : kTypes) {
    if (word != QLatin1String(entry.word)) continue;
    // Starts from the defaults, so fields this type does not carry keep position 0, no interval
    // and speed 1.0.
    MediaControlEvent event = of(entry.type);
    switch (entry.type) {
      case Type::seek:
        event.position = millisecondsFromSeconds(requiredNumber(map, QStringLiteral("position")));
        break;
      case Type::skipForward:
      case Type::skipBackward:
        event.interval = optionalInterval(map);
        break;
      case Type::setSpeed:
        event.speed = requiredNumber(map, QStringLiteral("speed"));
        break;
      default:
        break;
    }
    return event;
  }
  throw MediaEventArgumentError(("Unknown event type: " + word).toStdString());
}

// Fields a type does not use are left out: two play events with different speeds are equal.
bool MediaControlEvent::operator==(const MediaControlEvent& other) const {
  if (type != other.type) return false;
  switch (type) {
    case Type::seek: return position == other.position;
    case Type::skipForward:
    case Type::skipBackward: return interval == other.interval;
    case Type::setSpeed: return speed == other.speed;
    default: return true;
  }
}

QString MediaControlEvent::toString() const {
  QString name;
  for (const TypeName& entry : kTypes)
    if (entry.type == type) name = QLatin1String(entry.className);
  switch (type) {
    case Type::seek: return name + QStringLiteral("(position: %1ms)").arg(position.count());
    case Type::skipForward:
    case Type::skipBackward:
      // A missing interval prints as "null", which keeps it apart from a real "0ms".
      return name + QStringLiteral("(interval: %1)")
                        .arg(interval ? QString::number(interval->count()) + QStringLiteral("ms") : QStringLiteral("null"));
    case Type::setSpeed: return name + QStringLiteral("(speed: %1)").arg(speed);
    default: return name + QStringLiteral("()");
  }
}

}  // namespace mediora
