#pragma once
// The global key names one item or library on one server: the server id, a colon and the
// item's rating key (or the library's section key). Server ids never hold a colon; the
// second key may, so a key is split at its first colon only.
#include <QString>
#include <optional>

struct ParsedGlobalKey {
  QString serverId;
  QString ratingKey;
  bool operator==(const ParsedGlobalKey&) const = default;
};

QString buildGlobalKey(const QString& serverId, const QString& ratingKey);
// Absent when the text holds no colon.
std::optional<ParsedGlobalKey> parseGlobalKey(const QString& globalKey);
