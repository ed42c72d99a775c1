#pragma once
// A playlist of a server.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexPlaylist {
  QString ratingKey;
  QString key;
  QString type;
  QString title;
  std::optional<QString> summary;
  bool smart = false;
  QString playlistType;
  std::optional<qint64> duration;
  std::optional<qint64> leafCount;  // number of entries
  std::optional<QString> composite;
  std::optional<qint64> addedAt;
  std::optional<qint64> updatedAt;
  std::optional<qint64> lastViewedAt;
  std::optional<qint64> viewCount;
  std::optional<QString> content;
  std::optional<QString> guid;
  std::optional<QString> thumb;
  std::optional<QString> serverId;
  std::optional<QString> serverName;

  // Throws RecordReadError when the object does not fit ("smart" must be a JSON boolean).
  static PlexPlaylist fromJson(const nlohmann::json& object);
  static PlexPlaylist fromJson(const nlohmann::ordered_json& object);
  // The 17 JSON keys in order, nulls included; never the server fields.
  nlohmann::ordered_json toJson() const;
  PlexPlaylist copyWith(const std::optional<QString>& serverId, const std::optional<QString>& serverName) const;

  bool operator==(const PlexPlaylist&) const = default;
};
