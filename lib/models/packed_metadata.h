#pragma once
// A server item's record kept as the bytes of its fields: lists that hold thousands of items for
// their cards (grids, rows) keep a few hundred bytes an item instead of whole records, and
// unpack the one a card or a caller asks for. Absent fields take one byte; texts are UTF-8.
#include <QByteArray>

#include "models/plex_metadata.h"

class PackedMetadata {
 public:
  static QByteArray pack(const PlexMetadata& item);
  // The record as packed (an empty record for bytes that were not made by pack).
  static PlexMetadata unpack(const QByteArray& bytes);
};
