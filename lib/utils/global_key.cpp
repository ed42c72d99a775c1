/*
 * Joins and splits keys without checking either half: "s1:a:b" parses to "s1" and "a:b", ":" to
 * two empty strings.
 */
#include "utils/global_key.h"

QString buildGlobalKey(const QString& serverId, const QString& ratingKey) { return serverId + u':' + ratingKey; }

std::optional<ParsedGlobalKey> parseGlobalKey(const QString& globalKey) {
  const qsizetype colon = globalKey.indexOf(u':');
  if (colon < 0) return std::nullopt;
  return ParsedGlobalKey{globalKey.left(colon), globalKey.mid(colon + 1)};
}
