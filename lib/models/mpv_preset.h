#pragma once
// A named set of player options.
#include "models/mpv_config_entry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>

struct MpvPreset {
  QString name;
  QList<MpvConfigEntry> entries;
  QDateTime createdAt;  // local time

  // "name" text, "entries" a list of entries, "createdAt" ISO 8601 text. Throws
  // std::invalid_argument when one is missing, mistyped or the date does not parse.
  static MpvPreset fromJson(const nlohmann::json& json);
  static MpvPreset fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  // Local date and time without zone: "2024-05-01T20:15:03.123".
  static QString formatCreatedAt(const QDateTime& moment);

  bool operator==(const MpvPreset&) const = default;
};
