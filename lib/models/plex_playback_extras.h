#pragma once
// Chapters and intro/credits markers of an item; offsets in milliseconds.
#include <QList>
#include <QString>
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexChapter {
  std::optional<qint64> index;
  std::optional<qint64> startTimeOffset;
  std::optional<qint64> endTimeOffset;
  std::optional<QString> title;  // "tag"
  std::optional<QString> thumb;

  // Reads one "Chapter" entry; throws RecordReadError when it does not fit.
  static PlexChapter fromJson(const nlohmann::json& object);
  static PlexChapter fromJson(const nlohmann::ordered_json& object);
  // The title, or "Chapter <index + 1>".
  QString label() const;
  std::chrono::milliseconds startTime() const;
  bool operator==(const PlexChapter&) const = default;
};

struct PlexMarker {
  QString type;  // "intro", "credits", ...
  qint64 startTimeOffset = 0;
  qint64 endTimeOffset = 0;

  // Reads one "Marker" entry; throws RecordReadError when it does not fit.
  static PlexMarker fromJson(const nlohmann::json& object);
  static PlexMarker fromJson(const nlohmann::ordered_json& object);
  bool isCredits() const { return type == QLatin1String("credits"); }
  std::chrono::milliseconds endTime() const { return std::chrono::milliseconds(endTimeOffset); }
  bool operator==(const PlexMarker&) const = default;
};

struct PlaybackExtras {
  QList<PlexChapter> chapters;
  QList<PlexMarker> markers;

  // From an item's "Chapter" and "Marker" lists; both empty without an item. Throws
  // RecordReadError when an entry does not fit.
  static PlaybackExtras fromMetadataJson(const nlohmann::json* item);
  static PlaybackExtras fromMetadataJson(const nlohmann::ordered_json* item);
  bool operator==(const PlaybackExtras&) const = default;
};
