#pragma once
// The overlay's buttons that can be switched on and off.
#include <QString>
#include <optional>

namespace mediora {

enum class MediaControl { previous, next, play, pause, stop, seek };

QString mediaControlName(MediaControl control);
std::optional<MediaControl> mediaControlFromName(const QString& name);

}  // namespace mediora
