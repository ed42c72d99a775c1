// Readers of the playback records: media versions, tracks, chapters, markers and play queues.
#include "models/codec_utils.h"
#include "models/json_fields.h"
#include "models/list_entries.h"
#include "models/play_queue_response.h"
#include "models/plex_media_info.h"
#include "models/plex_media_version.h"
#include "models/plex_playback_extras.h"
#include "utils/formatters.h"

namespace {

// One template body serves both the json and the ordered_json overload, as do the other readers in
// this namespace, so a change to the reading rules reaches both at once. The two JSON types differ
// in whether they keep the key order, and no reader here depends on that order.
template <class J>
PlexMediaVersion readMediaVersion(const J& object) {
  const JsonFields<J> f(object, "PlexMediaVersion");
  // The id, the width and the part key are read and then dropped: the record does not keep them,
  // and the calls serve only to put the values through the checks of JsonFields.
  f.strictInt("id");
  f.strictInt("width");
  // Only the first part is looked at. A missing or empty list is accepted, and the empty test has
  // to come before front(), which is undefined on an empty array.
  if (const J* parts = f.list("Part"); parts && !parts->empty()) {
    JsonFields<J>(parts->front(), "PlexMediaVersion.Part").text("key");
  }
  PlexMediaVersion v;
  v.videoResolution = f.text("videoResolution");
  v.videoCodec = f.text("videoCodec");
  v.bitrate = f.strictInt("bitrate");
  v.height = f.strictInt("height");
  v.container = f.text("container");
  return v;
}

template <class J>
PlexAudioTrack readAudioTrack(const J& stream) {
  const JsonFields<J> f(stream, "PlexAudioTrack");
  PlexAudioTrack t;
  // The id is the one value a track cannot do without. Nothing here or in readMediaInfo catches
  // the failure, so a single audio or subtitle stream without an id fails the whole part.
  t.id = f.requiredStrictInt("id");
  t.codec = f.text("codec");
  t.languageCode = f.text("languageCode");
  t.title = f.text("title");
  t.displayTitle = f.text("displayTitle");
  t.channels = f.strictInt("channels");
  t.selected = f.oneOrTrue("selected");
  // Checked but not stored, as the audio record takes only the language code; the subtitle reader
  // below keeps the language as well and drops just the index.
  f.strictInt("index");
  f.text("language");
  return t;
}

template <class J>
PlexSubtitleTrack readSubtitleTrack(const J& stream) {
  const JsonFields<J> f(stream, "PlexSubtitleTrack");
  PlexSubtitleTrack t;
  t.id = f.requiredStrictInt("id");
  t.codec = f.text("codec");
  t.language = f.text("language");
  t.languageCode = f.text("languageCode");
  t.title = f.text("title");
  t.displayTitle = f.text("displayTitle");
  t.selected = f.oneOrTrue("selected");
  t.forced = f.oneOrTrue("forced");
  t.key = f.text("key");
  f.strictInt("index");
  return t;
}

// Splits the streams of one part into audio and subtitle tracks, keeping the order of the list
// within each kind. Without a "Stream" list both stay empty.
template <class J>
PlexMediaInfo readMediaInfo(const J& part) {
  const JsonFields<J> f(part, "PlexMediaInfo");
  PlexMediaInfo info;
  info.partId = f.strictInt("id");
  if (const J* streams = f.list("Stream")) {
    for (const auto& stream : *streams) {
      // The type is read first, so a stream of another kind is skipped before its other fields are
      // examined. A missing type is an empty optional, which equals neither number. Types 2, 3, 2,
      // 5 give two audio tracks and one subtitle track.
      const auto streamType = JsonFields<J>(stream, "PlexMediaInfo.Stream").strictInt("streamType");
      if (streamType == 2) info.audioTracks.append(readAudioTrack(stream));
      else if (streamType == 3) info.subtitleTracks.append(readSubtitleTrack(stream));
    }
  }
  return info;
}

template <class J>
PlexChapter readChapter(const J& object) {
  const JsonFields<J> f(object, "PlexChapter");
  // The id must be present although the record has no field for it; the values that are kept may
  // all be absent.
  f.requiredStrictInt("id");
  PlexChapter c;
  c.index = f.strictInt("index");
  c.startTimeOffset = f.strictInt("startTimeOffset");
  c.endTimeOffset = f.strictInt("endTimeOffset");
  c.title = f.text("tag");
  c.thumb = f.text("thumb");
  return c;
}

template <class J>
PlexMarker readMarker(const J& object) {
  const JsonFields<J> f(object, "PlexMarker");
  f.requiredStrictInt("id");
  PlexMarker m;
  m.type = f.requiredText("type");
  // Unlike a chapter, a marker must bring both offsets, since its fields are plain integers that
  // could not tell a missing offset from zero.
  m.startTimeOffset = f.requiredStrictInt("startTimeOffset");
  m.endTimeOffset = f.requiredStrictInt("endTimeOffset");
  return m;
}

// Tells "no item" from "unreadable item": a null pointer gives empty extras, while one entry that
// does not fit throws out of the loop and discards those already read.
template <class J>
PlaybackExtras readExtras(const J* item) {
  PlaybackExtras extras;
  if (!item) return extras;
  const JsonFields<J> f(*item, "PlaybackExtras");
  if (const J* chapters = f.list("Chapter")) {
    for (const auto& c : *chapters) extras.chapters.append(readChapter(c));
  }
  if (const J* markers = f.list("Marker")) {
    for (const auto& m : *markers) extras.markers.append(readMarker(m));
  }
  return extras;
}

// Accepts the several forms a flag may take. Integers count as true unless zero, so -1 is true;
// the text "1" and "true" in any letter case are true, but "2" is not. Whatever remains, such as
// null or the real 1.0, is false and raises no error.
template <class J>
bool boolOrInt(const J& value) {
  if (value.is_boolean()) return value.template get<bool>();
  if (value.is_number_integer()) return !(value.is_number_unsigned() ? value.template get<std::uint64_t>() == 0
                                                                      : value.template get<qint64>() == 0);
  if (value.is_string()) {
    const auto& s = value.template get_ref<const std::string&>();
    return s == "1" || QString::fromUtf8(s.data(), qsizetype(s.size())).toLower() == QLatin1String("true");
  }
  return false;
}

template <class J>
PlayQueueResponse readPlayQueue(const J& answer, const std::optional<QString>& serverId,
                                const std::optional<QString>& serverName) {
  // The queue may sit inside "MediaContainer" or be the answer itself. A container that is not an
  // object is ignored and the outer object is read instead. Both branches below are references to
  // existing JSON, so nothing is copied.
  const auto container = answer.is_object() ? answer.find("MediaContainer") : answer.end();
  const J& object = (answer.is_object() && container != answer.end() && container->is_object()) ? *container : answer;
  const JsonFields<J> f(object, "PlayQueueResponse");
  PlayQueueResponse q;
  q.playQueueID = f.requiredIntFromNumber("playQueueID");
  q.playQueueSelectedItemID = f.intFromNumber("playQueueSelectedItemID");
  q.playQueueSelectedItemOffset = f.intFromNumber("playQueueSelectedItemOffset");
  q.playQueueSelectedMetadataItemID = f.idText("playQueueSelectedMetadataItemID");
  const J* shuffled = f.get("playQueueShuffled");
  // The line after this dereferences the pointer, so it relies on missing() not returning. Only
  // absence is reported here: a value of an odd kind passes through boolOrInt as false.
  if (!shuffled) f.missing("playQueueShuffled", "a flag");
  q.playQueueShuffled = boolOrInt(*shuffled);
  q.playQueueSourceURI = f.text("playQueueSourceURI");
  q.playQueueTotalCount = f.intFromNumber("playQueueTotalCount");
  q.playQueueVersion = f.requiredIntFromNumber("playQueueVersion");
  q.size = f.intFromNumber("size");
  if (const J* items = f.list("Metadata")) {
    // Each item gets the server id and name from the caller, because they are arguments of the
    // reader and are not looked up in the answer.
    q.metadata = readListEntries<PlexMetadata>(*items, "Metadata", [&](const J& item) {
      return PlexMetadata::fromJson(item).withServer(serverId, serverName);
    });
  }
  return q;
}

}  // namespace

// --- PlexMediaVersion ---

PlexMediaVersion PlexMediaVersion::fromJson(const nlohmann::json& object) { return readMediaVersion(object); }
PlexMediaVersion PlexMediaVersion::fromJson(const nlohmann::ordered_json& object) {
  return readMediaVersion(object);
}

// Joins the known parts with spaces: height 720, no codec and container "mkv" give "720p MKV". The
// height is used only when the resolution text is missing or empty. A positive bitrate is added in
// brackets even after "Unknown"; zero or less is left out.
QString PlexMediaVersion::displayLabel() const {
  QStringList parts;
  if (videoResolution && !videoResolution->isEmpty()) parts << *videoResolution + QLatin1Char('p');
  else if (height) parts << QString::number(*height) + QLatin1Char('p');
  if (videoCodec && !videoCodec->isEmpty()) parts << CodecUtils::formatVideoCodec(*videoCodec);
  if (container && !container->isEmpty()) parts << container->toUpper();
  QString label = parts.isEmpty() ? QStringLiteral("Unknown") : parts.join(QLatin1Char(' '));
  if (bitrate && *bitrate > 0) label += QStringLiteral(" (") + ByteFormatter::formatBitrate(*bitrate) + QLatin1Char(')');
  return label;
}

// --- Tracks ---

PlexAudioTrack PlexAudioTrack::fromJson(const nlohmann::json& stream) { return readAudioTrack(stream); }
PlexAudioTrack PlexAudioTrack::fromJson(const nlohmann::ordered_json& stream) { return readAudioTrack(stream); }
PlexSubtitleTrack PlexSubtitleTrack::fromJson(const nlohmann::json& stream) { return readSubtitleTrack(stream); }
PlexSubtitleTrack PlexSubtitleTrack::fromJson(const nlohmann::ordered_json& stream) {
  return readSubtitleTrack(stream);
}
PlexMediaInfo PlexMediaInfo::fromPartJson(const nlohmann::json& part) { return readMediaInfo(part); }
PlexMediaInfo PlexMediaInfo::fromPartJson(const nlohmann::ordered_json& part) { return readMediaInfo(part); }

// Puts title, language and codec parts in that order, leaving out an empty title or language. The
// prefix and number appear only when nothing else is known; the index counts from zero, so prefix
// "Audio" with index 0 gives "Audio 1".
QString buildTrackLabel(const QStringList& codecParts, int index, const std::optional<QString>& language,
                        const std::optional<QString>& title, const QString& fallbackPrefix) {
  QStringList parts;
  if (title && !title->isEmpty()) parts << *title;
  if (language && !language->isEmpty()) parts << *language;
  parts << codecParts;
  if (!parts.isEmpty()) return parts.join(QStringLiteral(" \u00B7 "));
  return fallbackPrefix + QLatin1Char(' ') + QString::number(index + 1);
}

// --- Chapters and markers ---

PlexChapter PlexChapter::fromJson(const nlohmann::json& object) { return readChapter(object); }
PlexChapter PlexChapter::fromJson(const nlohmann::ordered_json& object) { return readChapter(object); }

QString PlexChapter::label() const {
  if (title) return *title;
  // Counted in unsigned arithmetic: the largest index must not overflow.
  const qint64 i = index.value_or(0);
  // Negative values stay signed, because the cast would turn them into huge numbers: index -5
  // gives "Chapter -4". A missing index counts as 0 and gives "Chapter 1".
  return QStringLiteral("Chapter ") + (i < 0 ? QString::number(i + 1) : QString::number(quint64(i) + 1));
}

std::chrono::milliseconds PlexChapter::startTime() const {
  return std::chrono::milliseconds(startTimeOffset.value_or(0));
}

PlexMarker PlexMarker::fromJson(const nlohmann::json& object) { return readMarker(object); }
PlexMarker PlexMarker::fromJson(const nlohmann::ordered_json& object) { return readMarker(object); }

PlaybackExtras PlaybackExtras::fromMetadataJson(const nlohmann::json* item) { return readExtras(item); }
PlaybackExtras PlaybackExtras::fromMetadataJson(const nlohmann::ordered_json* item) { return readExtras(item); }

// --- Play queues ---

bool BoolOrIntConverter::fromJson(const nlohmann::json& value) { return boolOrInt(value); }
bool BoolOrIntConverter::fromJson(const nlohmann::ordered_json& value) { return boolOrInt(value); }

PlayQueueResponse PlayQueueResponse::fromJson(const nlohmann::json& object, const std::optional<QString>& serverId,
                                              const std::optional<QString>& serverName) {
  return readPlayQueue(object, serverId, serverName);
}
PlayQueueResponse PlayQueueResponse::fromJson(const nlohmann::ordered_json& object,
                                              const std::optional<QString>& serverId,
                                              const std::optional<QString>& serverName) {
  return readPlayQueue(object, serverId, serverName);
}

// Matches by queue item id and not by playQueueSelectedItemOffset. The result is a copy of the
// first match, and it is empty when the listed items do not include the selected one.
std::optional<PlexMetadata> PlayQueueResponse::selectedItem() const {
  if (!metadata || !playQueueSelectedItemID) return std::nullopt;
  for (const PlexMetadata& item : *metadata) {
    if (item.playQueueItemID == playQueueSelectedItemID) return item;
  }
  return std::nullopt;
}
