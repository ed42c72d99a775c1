#pragma once
// The audio and subtitle streams of one media part.
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexAudioTrack {
  qint64 id = 0;
  std::optional<QString> codec;
  std::optional<QString> languageCode;
  std::optional<QString> title;
  std::optional<QString> displayTitle;
  std::optional<qint64> channels;
  bool selected = false;

  // Reads one "Stream" entry; throws RecordReadError when it does not fit.
  static PlexAudioTrack fromJson(const nlohmann::json& stream);
  static PlexAudioTrack fromJson(const nlohmann::ordered_json& stream);
  bool operator==(const PlexAudioTrack&) const = default;
};

struct PlexSubtitleTrack {
  qint64 id = 0;
  std::optional<QString> codec;
  std::optional<QString> language;
  std::optional<QString> languageCode;
  std::optional<QString> title;
  std::optional<QString> displayTitle;
  bool selected = false;
  bool forced = false;
  std::optional<QString> key;  // server path of an external subtitle file; empty for embedded ones

  static PlexSubtitleTrack fromJson(const nlohmann::json& stream);
  static PlexSubtitleTrack fromJson(const nlohmann::ordered_json& stream);
  bool operator==(const PlexSubtitleTrack&) const = default;
};

struct PlexMediaInfo {
  QList<PlexAudioTrack> audioTracks;
  QList<PlexSubtitleTrack> subtitleTracks;
  std::optional<qint64> partId;

  // Reads a "Part" entry: its "id" and the audio (streamType 2) and subtitle (streamType 3)
  // entries of its "Stream" list, in order. Throws RecordReadError when an entry does not fit.
  static PlexMediaInfo fromPartJson(const nlohmann::json& part);
  static PlexMediaInfo fromPartJson(const nlohmann::ordered_json& part);
  bool operator==(const PlexMediaInfo&) const = default;
};

// The label of a track in the player's menus: title, language and codec parts joined with
// " · ", or `fallbackPrefix` and the 1-based number when none of them is known.
QString buildTrackLabel(const QStringList& codecParts, int index, const std::optional<QString>& language,
                        const std::optional<QString>& title, const QString& fallbackPrefix = QStringLiteral("Track"));
