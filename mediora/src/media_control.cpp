/*
 * Maps the overlay's controls to their names and back, with the forward switch as the only place
 * the names are written.
 */
#include "mediora/src/media_control.h"

namespace mediora {

QString mediaControlName(MediaControl control) {
  switch (control) {
    case MediaControl::previous: return QStringLiteral("previous");
    case MediaControl::next: return QStringLiteral("next");
    case MediaControl::play: return QStringLiteral("play");
    case MediaControl::pause: return QStringLiteral("pause");
    case MediaControl::stop: return QStringLiteral("stop");
    case MediaControl::seek: return QStringLiteral("seek");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

std::optional<MediaControl> mediaControlFromName(const QString& name) {
  // A new control must be listed here too, or its name is not found.
  for (MediaControl c : {MediaControl::previous, MediaControl::next, MediaControl::play, MediaControl::pause,
                         MediaControl::stop, MediaControl::seek})
    if (mediaControlName(c) == name) return c;
  return std::nullopt;
}

}  // namespace mediora
