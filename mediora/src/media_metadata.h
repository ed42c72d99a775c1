#pragma once
// What the overlay shows of the item: title, artist line, duration and artwork.
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace mediora {

struct MediaMetadata {
  QString title;
  QString artist;
  std::optional<std::chrono::milliseconds> duration;
  std::optional<QString> artworkUrl;

  // The artwork takes no part in equality or the hash.
  bool operator==(const MediaMetadata& other) const {
    return title == other.title && artist == other.artist && duration == other.duration;
  }
  // The channel map: "title" and "artist" always, "duration" (whole seconds) and
  // "artworkUrl" only when known.
  QVariantMap toMap() const;
  // For logs only (the artwork address is left out: it may carry a token).
  QString toString() const;
};
size_t qHash(const MediaMetadata& metadata, size_t seed = 0);

}  // namespace mediora
