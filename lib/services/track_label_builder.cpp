/*
 * Gathers the known technical parts of a track and hands them, with index, upper-cased language,
 * title and a fallback name, to buildTrackLabel, which both label kinds share.
 */
#include "services/track_label_builder.h"

#include "models/codec_utils.h"
#include "models/plex_media_info.h"

namespace {
// An absent language stays absent rather than becoming an empty text.
std::optional<QString> upper(const std::optional<QString>& language) {
  return language ? std::optional(language->toUpper()) : std::nullopt;
}
}  // namespace

// The codec goes in before the channel count, and an absent value adds no part: 6 channels without
// a codec leave just "6ch".
QString TrackLabelBuilder::buildAudioLabel(std::optional<int> channels, const std::optional<QString>& codec, int index,
                                           const std::optional<QString>& language,
                                           const std::optional<QString>& title) {
  QStringList parts;
  if (codec) parts << CodecUtils::formatAudioCodec(*codec);
  if (channels) parts << QString::number(*channels) + QStringLiteral("ch");
  return buildTrackLabel(parts, index, upper(language), title, QStringLiteral("Audio Track"));
}

QString TrackLabelBuilder::buildSubtitleLabel(const std::optional<QString>& codec, int index,
                                              const std::optional<QString>& language,
                                              const std::optional<QString>& title) {
  QStringList parts;
  if (codec) parts << CodecUtils::formatSubtitleCodec(*codec);
  return buildTrackLabel(parts, index, upper(language), title, QStringLiteral("Track"));
}
