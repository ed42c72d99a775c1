/*
 * Turns a QVariant page argument into a typed record. A variant already holding the type is
 * unwrapped; a map goes through compact JSON text into the model's own fromJson, and the server id
 * and name are then read from the map itself and put on the result. Any other value, or a map
 * whose reading throws a std::exception, gives nullopt.
 */
#include "screens/lists/list_record.h"

#include "utils/app_logger.h"

#include <QJsonDocument>
#include <nlohmann/json.hpp>

namespace {

std::optional<nlohmann::json> jsonOf(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QByteArray text = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
  // The last argument turns parse exceptions off: bad text yields a discarded value, which the
  // is_object test rejects.
  nlohmann::json json = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

std::optional<QString> textMember(const QVariantMap& map, const char* name) {
  const QVariant v = map.value(QLatin1String(name));
  // An empty string counts as absent, so callers get nullopt and not a server id without
  // characters.
  if (!v.isValid() || v.isNull() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

// Reads a record from a map, logging (and giving nothing) when it does not fit.
template <class T, class Read>
std::optional<T> readMap(const QVariant& value, Read read) {
  std::optional<nlohmann::json> json = jsonOf(value);
  if (!json) return std::nullopt;
  try {
    return read(*json, value.toMap());
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Unreadable page argument"), QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

std::optional<PlexMetadata> metadataFromVariant(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<PlexMetadata>())
    return value.value<PlexMetadata>();
  return readMap<PlexMetadata>(value, [](const nlohmann::json& json, const QVariantMap& map) {
    return PlexMetadata::fromJson(json).withServer(textMember(map, "serverId"), textMember(map, "serverName"));
  });
}

std::optional<PlexPlaylist> playlistFromVariant(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<PlexPlaylist>()) return value.value<PlexPlaylist>();
  return readMap<PlexPlaylist>(value, [](const nlohmann::json& json, const QVariantMap& map) {
    return PlexPlaylist::fromJson(json).copyWith(textMember(map, "serverId"), textMember(map, "serverName"));
  });
}

std::optional<PlexHub> hubFromVariant(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<PlexHub>()) return value.value<PlexHub>();
  return readMap<PlexHub>(value, [](const nlohmann::json& json, const QVariantMap& map) {
    PlexHub hub = PlexHub::fromJson(json);
    hub.serverId = textMember(map, "serverId");
    hub.serverName = textMember(map, "serverName");
    // The map names the server once, for the whole hub, so the items have to be given it here.
    for (PlexMetadata& item : hub.items) item = item.withServer(hub.serverId, hub.serverName);
    return hub;
  });
}
