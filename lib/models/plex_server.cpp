#include "models/plex_server.h"

#include "models/account_json.h"

namespace {

template <class J>
bool nonEmptyText(const J& json, const char* key) {
  const auto it = json.find(key);
  return it != json.end() && it->is_string() && !it->template get_ref<const std::string&>().empty();
}

template <class J>
PlexConnection readConnection(const J& json) {
  using R = AccountJson;
  const auto port = json.is_object() ? json.find("port") : json.end();
  if (!json.is_object() || !nonEmptyText(json, "protocol") || !nonEmptyText(json, "address") ||
      !nonEmptyText(json, "uri") || port == json.end() || !port->is_number_integer()) {
    throw std::invalid_argument(
        "Invalid connection data: missing required fields (protocol, address, port, or uri)");
  }
  PlexConnection c;
  c.protocol = R::requiredText(json, "protocol");
  c.address = R::requiredText(json, "address");
  c.port = R::requiredStrictInteger(json, "port");
  c.uri = R::requiredText(json, "uri");
  c.local = R::flag(json, "local").value_or(false);
  c.relay = R::flag(json, "relay").value_or(false);
  c.IPv6 = R::flag(json, "IPv6").value_or(false);
  return c;
}

template <class J>
PlexServer readServer(const J& json) {
  using R = AccountJson;
  const bool valid = json.is_object() && nonEmptyText(json, "name") && nonEmptyText(json, "clientIdentifier") &&
                     nonEmptyText(json, "accessToken") && json.find("connections") != json.end() &&
                     json.find("connections")->is_array() && !json.find("connections")->empty();
  if (!valid) {
    throw std::invalid_argument(
        "Invalid server data: missing required fields (name, clientIdentifier, accessToken, or connections)");
  }
  PlexServer s;
  s.name = R::requiredText(json, "name");
  s.clientIdentifier = R::requiredText(json, "clientIdentifier");
  s.accessToken = R::requiredText(json, "accessToken");
  for (const auto& element : *json.find("connections")) {
    PlexConnection c;
    try {
      c = readConnection(element);
    } catch (const std::exception&) {
      continue;
    }
    s.connections.append(c);
    // Only an address on the server's own network gets a plain-HTTP twin: over any other
    // the access token would cross the internet in the clear.
    if (c.protocol == u"https" && c.local && !c.relay) {
      PlexConnection twin = c;
      twin.protocol = QStringLiteral("http");
      const qsizetype at = twin.uri.indexOf(QLatin1String("https://"));
      if (at >= 0) twin.uri.replace(at, 8, QStringLiteral("http://"));
      s.connections.append(twin);
    }
  }
  if (s.connections.isEmpty()) throw std::invalid_argument("Server has no valid connections");
  const auto lastSeen = json.find("lastSeenAt");
  if (lastSeen != json.end() && lastSeen->is_string()) {
    const QDateTime parsed = QDateTime::fromString(R::toQString(lastSeen->template get<std::string>()),
                                                   Qt::ISODateWithMs);
    if (parsed.isValid()) s.lastSeenAt = parsed;
  }
  s.owned = R::flag(json, "owned").value_or(false);
  s.product = R::text(json, "product");
  s.platform = R::text(json, "platform");
  s.presence = R::flag(json, "presence").value_or(false);
  return s;
}

}  // namespace

QString PlexConnection::httpDirectUrl() const {
  const bool bracket = address.contains(u':') && !address.startsWith(u'[');
  return QLatin1String("http://") + (bracket ? u'[' + address + u']' : address) + u':' + QString::number(port);
}

PlexConnection PlexConnection::fromJson(const nlohmann::json& json) { return readConnection(json); }
PlexConnection PlexConnection::fromJson(const nlohmann::ordered_json& json) { return readConnection(json); }

nlohmann::ordered_json PlexConnection::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["protocol"] = jsonValue(protocol);
  j["address"] = jsonValue(address);
  j["port"] = port;
  j["uri"] = jsonValue(uri);
  j["local"] = local;
  j["relay"] = relay;
  j["IPv6"] = IPv6;
  return j;
}

PlexServer PlexServer::fromJson(const nlohmann::json& json) { return readServer(json); }
PlexServer PlexServer::fromJson(const nlohmann::ordered_json& json) { return readServer(json); }

nlohmann::ordered_json PlexServer::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["name"] = jsonValue(name);
  j["clientIdentifier"] = jsonValue(clientIdentifier);
  j["accessToken"] = jsonValue(accessToken);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PlexConnection& c : connections) list.push_back(c.toJson());
  j["connections"] = std::move(list);
  j["owned"] = owned;
  j["product"] = jsonValue(product);
  j["platform"] = jsonValue(platform);
  j["lastSeenAt"] = lastSeenAt ? nlohmann::ordered_json(lastSeenAt->toString(Qt::ISODateWithMs).toStdString())
                               : nlohmann::ordered_json(nullptr);
  j["presence"] = presence;
  return j;
}
