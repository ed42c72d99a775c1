/*
 * Turns server entries of the account JSON into records and back, and builds the plain-HTTP form
 * of an address. Reading a server first checks its required fields, then reads its connections one
 * by one, dropping those that fail, and adds HTTP twins for local HTTPS ones. Writing puts out the
 * whole connection list, twins included, so the reader has to recognise twins it added earlier.
 */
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
  // For a non-object this is end(), and the test below checks is_object() before anything else.
  // The port must be a JSON integer: 80 passes, while 80.0 and "80" do not.
  const auto port = json.is_object() ? json.find("port") : json.end();
  if (!json.is_object() || !nonEmptyText(json, "protocol") || !nonEmptyText(json, "address") ||
      !nonEmptyText(json, "uri") || port == json.end() || !port->is_number_integer()) {
    throw std::invalid_argument(
        "Invalid connection data: missing required fields (protocol, address, port, or uri)");
  }
  const JsonFields<J> f(json, R::record);
  PlexConnection c;
  c.protocol = f.requiredText("protocol");
  c.address = f.requiredText("address");
  c.port = f.requiredStrictInt("port");
  c.uri = f.requiredText("uri");
  c.local = f.strictFlag("local").value_or(false);
  c.relay = f.strictFlag("relay").value_or(false);
  c.IPv6 = f.strictFlag("IPv6").value_or(false);
  return c;
}

template <class J>
PlexServer readServer(const J& json) {
  using R = AccountJson;
  if (!json.is_object()) throw RecordReadError(std::string(R::record) + ": expected a JSON object, got " + json.type_name());
  // Names the first field at fault, so an entry lacking both name and accessToken reports "name".
  // The pointer refers to string literals, which matters because ServerEntryError keeps it without
  // copying the text.
  const char* missing = !nonEmptyText(json, "name")               ? "name"
                        : !nonEmptyText(json, "clientIdentifier") ? "clientIdentifier"
                        : !nonEmptyText(json, "accessToken")      ? "accessToken"
                        : nullptr;
  if (!missing) {
    const auto connections = json.find("connections");
    if (connections == json.end() || !connections->is_array() || connections->empty()) missing = "connections";
  }
  if (missing) {
    throw ServerEntryError(
        missing, "Invalid server data: missing required fields (name, clientIdentifier, accessToken, or connections)");
  }
  const JsonFields<J> f(json, R::record);
  PlexServer s;
  s.name = f.requiredText("name");
  s.clientIdentifier = f.requiredText("clientIdentifier");
  s.accessToken = f.requiredText("accessToken");
  QList<PlexConnection> read;
  for (const auto& element : *json.find("connections")) {
    // Each connection fails alone: with one bad element among three, the other two remain.
    try {
      read.append(readConnection(element));
    } catch (const std::exception&) {
    }
  }
  // Twins are added in a second pass because an existing twin may stand later in the list, so all
  // connections must be read before the search.
  for (const PlexConnection& c : read) {
    s.connections.append(c);
    // Only an address on the server's own network gets a plain-HTTP twin: over any other
    // the access token would cross the internet in the clear. A list that already holds the
    // twin (a stored list read back) gets no second one.
    if (c.protocol == u"https" && c.local && !c.relay) {
      PlexConnection twin = c;
      twin.protocol = QStringLiteral("http");
      const qsizetype at = twin.uri.indexOf(QLatin1String("https://"));
      if (at >= 0) twin.uri.replace(at, 8, QStringLiteral("http://"));
      if (!read.contains(twin)) s.connections.append(twin);
    }
  }
  // Reached when the list had elements but none could be read; a missing or empty list was already
  // refused above.
  if (s.connections.isEmpty()) throw ServerEntryError("connections", "Server has no valid connections");
  const auto lastSeen = json.find("lastSeenAt");
  // The time is optional information: a value that is not text or not a valid date leaves it unset
  // and the server is still accepted.
  if (lastSeen != json.end() && lastSeen->is_string()) {
    const QDateTime parsed = QDateTime::fromString(R::toQString(lastSeen->template get<std::string>()),
                                                   Qt::ISODateWithMs);
    if (parsed.isValid()) s.lastSeenAt = parsed;
  }
  s.owned = f.strictFlag("owned").value_or(false);
  s.product = f.text("product");
  s.platform = f.text("platform");
  s.presence = f.strictFlag("presence").value_or(false);
  return s;
}

}  // namespace

// Built from address and port alone, ignoring protocol and URI. A colon marks an IPv6 literal,
// which needs brackets to keep its colons apart from the port; the IPv6 flag is not consulted, and
// existing brackets are not doubled.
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
  // Uses the same format as the reader, so the milliseconds survive a round trip. An unknown time
  // is written as null, which the reader skips.
  j["lastSeenAt"] = lastSeenAt ? nlohmann::ordered_json(lastSeenAt->toString(Qt::ISODateWithMs).toStdString())
                               : nlohmann::ordered_json(nullptr);
  j["presence"] = presence;
  return j;
}
