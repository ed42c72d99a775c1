#pragma once
// A library section of a server.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexLibrary {
  QString key;  // section id
  QString title;
  QString type;  // "movie", "show", "artist", "photo", ...
  std::optional<QString> agent;
  std::optional<QString> scanner;
  std::optional<QString> language;
  std::optional<QString> uuid;
  std::optional<qint64> updatedAt;
  std::optional<qint64> createdAt;
  std::optional<qint64> hidden;  // the server's hidden marker
  std::optional<QString> serverId;
  std::optional<QString> serverName;

  // Throws RecordReadError when the object does not fit.
  static PlexLibrary fromJson(const nlohmann::json& object);
  static PlexLibrary fromJson(const nlohmann::ordered_json& object);
  // The ten JSON keys in order, nulls included; never the server fields.
  nlohmann::ordered_json toJson() const;
  PlexLibrary copyWith(const std::optional<QString>& serverId, const std::optional<QString>& serverName) const;
  // The key under which hidden libraries and the library order are stored.
  QString globalKey() const;

  bool operator==(const PlexLibrary&) const = default;
};
