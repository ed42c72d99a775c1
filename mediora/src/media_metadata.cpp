/*
 * Turns an item's metadata into the channel map, a log line and a hash.
 */
#include "mediora/src/media_metadata.h"

#include "mediora/src/playback_state.h"

#include <QHashFunctions>

namespace mediora {

QVariantMap MediaMetadata::toMap() const {
  QVariantMap map{{QStringLiteral("title"), title}, {QStringLiteral("artist"), artist}};
  if (duration) map.insert(QStringLiteral("duration"), wholeSeconds(*duration));
  if (artworkUrl) map.insert(QStringLiteral("artworkUrl"), *artworkUrl);
  return map;
}

QString MediaMetadata::toString() const {
  // One arg call with three texts replaces all places in a single pass, so a "%2" inside a title
  // stays as it is.
  return QStringLiteral("MediaMetadata(title: %1, artist: %2, duration: %3)")
      .arg(title, artist, duration ? QString::number(duration->count()) + QStringLiteral("ms") : QStringLiteral("null"));
}

size_t qHash(const MediaMetadata& metadata, size_t seed) {
  // Hashes just the fields equality compares; a missing duration counts as -1.
  return qHashMulti(seed, metadata.title, metadata.artist, metadata.duration ? qint64(metadata.duration->count()) : -1);
}

}  // namespace mediora
