/*
 * Turns loosely typed values from the player channel into the player's records, and those records
 * into text for display and logs. A property that may come as a structure or as JSON text goes
 * through structuredList or structuredMap, which share one decoder; a decoded list of track maps
 * can then go to parseTrackList. Input of the wrong shape gives an empty optional or a skipped
 * entry, not an exception. The functions keep no state between calls.
 */
#include "mpv/player_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

// The product is truncated, not rounded: 1.9999 s is 1999.9 ms and becomes 1999, and -0.0015 s
// becomes -1.
PlayerDuration durationFromSeconds(double seconds) {
  return PlayerDuration(static_cast<qint64>(std::trunc(seconds * 1000.0)));
}

// The headers stay out of the hash because operator== ignores them, and equal values must hash
// alike. A missing start hashes as -1; a real start of -1 ms merely shares that hash, and
// operator== still tells the two apart.
size_t qHash(const Media& media, size_t seed) {
  return qHashMulti(seed, media.uri, media.start ? media.start->count() : -1);
}

namespace {

// Empty text counts as absent: title "" with language "eng" gives "eng", and with both empty the
// fallback is used.
QString nonEmptyOr(const std::optional<QString>& title, const std::optional<QString>& language,
                   const QString& fallback) {
  if (title && !title->isEmpty()) return *title;
  if (language && !language->isEmpty()) return *language;
  return fallback;
}

QString optionalText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// A missing key and a null value both give nothing, while an empty string is kept as a present
// value. That is why nonEmptyOr tests for emptiness as well.
std::optional<QString> textField(const QVariantMap& map, const char* key) {
  const auto it = map.constFind(QLatin1String(key));
  if (it == map.cend() || !it->isValid() || it->isNull()) return std::nullopt;
  return it->toString();
}


bool isKind(const QVariant& value, QMetaType::Type type) { return value.metaType().id() == type; }

// A value already of the wanted kind passes through unchanged; otherwise only a QString is tried
// as JSON. Valid JSON of the other kind is refused too: "[1,2]" gives nothing when a map is
// wanted.
std::optional<QVariant> decodeStructured(const QVariant& value, QMetaType::Type wanted) {
  if (isKind(value, wanted)) return value;
  if (!isKind(value, QMetaType::QString)) return std::nullopt;
  const QString text = value.toString();
  if (text.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (wanted == QMetaType::QVariantList && document.isArray()) return document.array().toVariantList();
  if (wanted == QMetaType::QVariantMap && document.isObject()) return document.object().toVariantMap();
  return std::nullopt;
}

}  // namespace

bool isChannelNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return true;
    default: return false;
  }
}

// Without a title or language, id "2" shows as "Track 2".
QString AudioTrack::displayName() const { return nonEmptyOr(title, language, QStringLiteral("Track ") + id); }

QString AudioTrack::toString() const {
  // The strings go in through one arg call, which replaces all the markers in a single pass. With
  // chained calls, a title containing "%3" would itself be filled in.
  return QStringLiteral("AudioTrack(id: %1, title: %2, language: %3, codec: %4, channels: %5, isDefault: %6)")
      .arg(id, optionalText(title), optionalText(language), optionalText(codec),
           channels ? QString::number(*channels) : QStringLiteral("null"),
           isDefault ? QStringLiteral("true") : QStringLiteral("false"));
}

SubtitleTrack SubtitleTrack::off() {
  SubtitleTrack track;
  track.id = QStringLiteral("no");
  track.title = QStringLiteral("Off");
  return track;
}

// The fallback depends on the origin: an unnamed external track is "External", an unnamed embedded
// one with id "3" is "Track 3".
QString SubtitleTrack::displayName() const {
  return nonEmptyOr(title, language, isExternal ? QStringLiteral("External") : QStringLiteral("Track ") + id);
}

QString SubtitleTrack::toString() const {
  return QStringLiteral("SubtitleTrack(id: %1, title: %2, language: %3, codec: %4, isExternal: %5)")
      .arg(id, optionalText(title), optionalText(language), optionalText(codec),
           isExternal ? QStringLiteral("true") : QStringLiteral("false"));
}

PlayerLogLevel parseLogLevel(const QString& level) {
  if (level == QLatin1String("fatal")) return PlayerLogLevel::fatal;
  if (level == QLatin1String("error")) return PlayerLogLevel::error;
  if (level == QLatin1String("warn")) return PlayerLogLevel::warn;
  if (level == QLatin1String("v") || level == QLatin1String("verbose")) return PlayerLogLevel::verbose;
  if (level == QLatin1String("debug")) return PlayerLogLevel::debug;
  if (level == QLatin1String("trace")) return PlayerLogLevel::trace;
  return PlayerLogLevel::info;
}

QString PlayerState::toString() const {
  // Each chained arg fills the lowest marker left, so the calls must stay in the order of the
  // numbers.
  return QStringLiteral("PlayerState(playing: %1, completed: %2, buffering: %3, position: %4ms, duration: %5ms, "
                        "volume: %6, rate: %7, audio tracks: %8, subtitle tracks: %9)")
      .arg(playing)
      .arg(completed)
      .arg(buffering)
      .arg(position.count())
      .arg(duration.count())
      .arg(volume)
      .arg(rate)
      .arg(tracks.audio.size())
      .arg(tracks.subtitle.size());
}

Tracks parseTrackList(const QVariantList& list) {
  Tracks tracks;
  for (const QVariant& element : list) {
    if (!isKind(element, QMetaType::QVariantMap)) continue;
    const QVariantMap entry = element.toMap();
    const QVariant idValue = entry.value(QStringLiteral("id"));
    // The id may come as a number and is kept as text, so 1 becomes "1". A track without an id is
    // still listed, with an empty one.
    const QString id = idValue.isValid() && !idValue.isNull() ? idValue.toString() : QString();
    const QString type = entry.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("audio")) {
      AudioTrack track;
      track.id = id;
      track.title = textField(entry, "title");
      track.language = textField(entry, "lang");
      track.codec = textField(entry, "codec");
      const QVariant channels = entry.value(QStringLiteral("demux-channel-count"));
      if (isChannelNumber(channels)) track.channels = static_cast<int>(channels.toDouble());
      track.isDefault = entry.value(QStringLiteral("default")).toBool();
      tracks.audio.append(track);
    } else if (type == QLatin1String("sub")) {
      SubtitleTrack track;
      track.id = id;
      track.title = textField(entry, "title");
      track.language = textField(entry, "lang");
      track.codec = textField(entry, "codec");
      track.isExternal = entry.value(QStringLiteral("external")).toBool();
      track.externalFilename = textField(entry, "external-filename");
      tracks.subtitle.append(track);
    }
  }
  return tracks;
}

std::optional<QVariantList> structuredList(const QVariant& value) {
  const auto decoded = decodeStructured(value, QMetaType::QVariantList);
  if (!decoded) return std::nullopt;
  return decoded->toList();
}

std::optional<QVariantMap> structuredMap(const QVariant& value) {
  const auto decoded = decodeStructured(value, QMetaType::QVariantMap);
  if (!decoded) return std::nullopt;
  return decoded->toMap();
}
