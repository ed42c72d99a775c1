#pragma once
// One media version of an item (a "Media" entry) with its display label.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexMediaVersion {
  std::optional<QString> videoResolution;  // "1080", "4k", "sd", ...
  std::optional<QString> videoCodec;
  std::optional<qint64> bitrate;  // kbit/s
  std::optional<qint64> height;
  std::optional<QString> container;

  // Throws RecordReadError when the entry does not fit.
  static PlexMediaVersion fromJson(const nlohmann::json& object);
  static PlexMediaVersion fromJson(const nlohmann::ordered_json& object);
  // "1080p H.264 MKV (8.5 Mbps)"; "Unknown" when nothing is known.
  QString displayLabel() const;
  QString toString() const { return displayLabel(); }

  bool operator==(const PlexMediaVersion&) const = default;
};
