#pragma once
// A server play queue with its items and its selected item.
#include "models/plex_metadata.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// Reads flags that servers send as booleans, integers or texts.
class BoolOrIntConverter {
 public:
  // true/false as is; an integer unless 0; "true" (any case) or "1"; anything else false.
  static bool fromJson(const nlohmann::json& value);
  static bool fromJson(const nlohmann::ordered_json& value);
};

struct PlayQueueResponse {
  qint64 playQueueID = 0;
  std::optional<qint64> playQueueSelectedItemID;
  std::optional<qint64> playQueueSelectedItemOffset;
  std::optional<QString> playQueueSelectedMetadataItemID;
  bool playQueueShuffled = false;
  std::optional<QString> playQueueSourceURI;
  std::optional<qint64> playQueueTotalCount;
  qint64 playQueueVersion = 0;
  std::optional<qint64> size;
  std::optional<QList<PlexMetadata>> metadata;  // "Metadata"

  // Reads the answer, wrapped in "MediaContainer" or not, and stamps every item with the
  // server. Throws RecordReadError when it does not fit.
  static PlayQueueResponse fromJson(const nlohmann::json& object, const std::optional<QString>& serverId,
                                    const std::optional<QString>& serverName);
  static PlayQueueResponse fromJson(const nlohmann::ordered_json& object, const std::optional<QString>& serverId,
                                    const std::optional<QString>& serverName);
  // The item whose playQueueItemID is the selected one, if any.
  std::optional<PlexMetadata> selectedItem() const;

  bool operator==(const PlayQueueResponse&) const = default;
};
