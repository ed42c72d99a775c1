#pragma once
// The values the player reports: one immutable snapshot of everything it knows and the
// records that travel through the player's signals. Durations are whole milliseconds.
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <chrono>
#include <optional>
#include <utility>

using PlayerDuration = std::chrono::milliseconds;

// A player value in seconds as whole milliseconds, truncated toward zero.
PlayerDuration durationFromSeconds(double seconds);

// What to play: an address (a URL or a plain local path), optional HTTP headers in their
// order, and where to start.
struct Media {
  QString uri;
  QList<std::pair<QString, QString>> httpHeaders;
  std::optional<PlayerDuration> start;

  // Equal when the address and the start are.
  bool operator==(const Media& other) const { return uri == other.uri && start == other.start; }
};
size_t qHash(const Media& media, size_t seed = 0);

struct AudioTrack {
  QString id;
  std::optional<QString> title;
  std::optional<QString> language;
  std::optional<QString> codec;
  std::optional<int> channels;
  bool isDefault = false;

  QString displayName() const;
  QString toString() const;
  bool operator==(const AudioTrack& other) const { return id == other.id; }
};

struct SubtitleTrack {
  QString id;
  std::optional<QString> title;
  std::optional<QString> language;
  std::optional<QString> codec;
  bool isExternal = false;
  std::optional<QString> externalFilename;

  // The track that stands for subtitles off: id "no", title "Off".
  static SubtitleTrack off();

  QString displayName() const;
  QString toString() const;
  bool operator==(const SubtitleTrack& other) const { return id == other.id; }
};

struct Tracks {
  QList<AudioTrack> audio;
  QList<SubtitleTrack> subtitle;
  bool operator==(const Tracks&) const = default;
};

struct TrackSelection {
  std::optional<AudioTrack> audio;
  std::optional<SubtitleTrack> subtitle;

  // Keeps the current half for an absent argument.
  TrackSelection copyWith(std::optional<AudioTrack> newAudio, std::optional<SubtitleTrack> newSubtitle) const {
    return {newAudio ? newAudio : audio, newSubtitle ? newSubtitle : subtitle};
  }
  bool operator==(const TrackSelection&) const = default;
};

struct AudioDevice {
  QString name;         // the value the player takes for "audio-device"
  QString description;  // shown to users

  static AudioDevice autoDevice() { return {QStringLiteral("auto"), QStringLiteral("Auto")}; }
  bool operator==(const AudioDevice& other) const { return name == other.name; }
};

struct BufferRange {
  PlayerDuration start{0};
  PlayerDuration end{0};
  bool operator==(const BufferRange&) const = default;
};

enum class PlayerLogLevel { fatal, error, warn, info, verbose, debug, trace };

// libmpv's level word; any unknown word is info.
PlayerLogLevel parseLogLevel(const QString& level);

struct PlayerLog {
  PlayerLogLevel level = PlayerLogLevel::info;
  QString prefix;
  QString text;
};

// Everything the player last reported. Replaced as a whole on every change.
struct PlayerState {
  bool playing = false;
  bool completed = false;
  bool buffering = false;
  PlayerDuration position{0};
  PlayerDuration duration{0};
  QList<BufferRange> bufferRanges;
  double volume = 100.0;
  double rate = 1.0;
  Tracks tracks;
  TrackSelection track;
  AudioDevice audioDevice = AudioDevice::autoDevice();
  QList<AudioDevice> audioDevices;

  // For logs only.
  QString toString() const;
};

// The audio and subtitle tracks of libmpv's "track-list", in its order; other kinds and
// entries that are not maps are skipped.
Tracks parseTrackList(const QVariantList& list);

// Whether a value from the player channel is a number (int32, int64 or double).
bool isChannelNumber(const QVariant& value);

// A list- or map-valued property: the structure itself, or its JSON text (decoded when not
// empty). Nothing when the text does not decode to the wanted kind.
std::optional<QVariantList> structuredList(const QVariant& value);
std::optional<QVariantMap> structuredMap(const QVariant& value);

Q_DECLARE_METATYPE(Media)
Q_DECLARE_METATYPE(Tracks)
Q_DECLARE_METATYPE(TrackSelection)
Q_DECLARE_METATYPE(AudioDevice)
Q_DECLARE_METATYPE(BufferRange)
