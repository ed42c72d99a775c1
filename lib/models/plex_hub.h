#pragma once
// A titled row of items from one server.
#include "models/plex_metadata.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexHub {
  QString key;                   // empty when absent
  QString title;                 // "Unknown" when absent
  QString type;                  // "hub" when absent
  std::optional<QString> hubIdentifier;
  qint64 size = 0;               // the server's count, or the number of items read
  bool more = false;             // the server has more items than the row holds
  QList<PlexMetadata> items;     // "Metadata" entries, then "Directory" entries
  std::optional<QString> serverId;
  std::optional<QString> serverName;

  // Entries that are not objects or do not read are skipped; throws RecordReadError only when
  // "Metadata"/"Directory" is not a list or a header field has the wrong type.
  static PlexHub fromJson(const nlohmann::json& object);
  static PlexHub fromJson(const nlohmann::ordered_json& object);

  bool operator==(const PlexHub&) const = default;
};
