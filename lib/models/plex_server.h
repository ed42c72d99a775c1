#pragma once
// A media server of the account and its addresses, in the JSON form that the account
// service sends and the stored server list keeps, and the discovery that finds and ranks
// the address to use (built beside the client's probes, services/plex_server_discovery.cpp).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

class PlexConnectionStream;

// The domain under which the account service publishes an alias host name with a valid
// certificate for every server address. Discovery upgrades plain HTTP to HTTPS only there.
inline const QString kPlexDirectDomain = QStringLiteral("plex.direct");

struct PlexConnection {
  QString protocol;
  QString address;
  qint64 port = 0;
  QString uri;
  bool local = false;
  bool relay = false;
  bool IPv6 = false;

  // "http://address:port", an IPv6 address in brackets.
  QString httpDirectUrl() const;
  // "Relay", "Local" or "Remote", for log lines.
  QString kindLabel() const;

  // Throws std::invalid_argument: "Invalid connection data: missing required fields
  // (protocol, address, port, or uri)", or a type error for a mistyped flag.
  static PlexConnection fromJson(const nlohmann::json& json);
  static PlexConnection fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexConnection&) const = default;
};

// A server entry that cannot be read, naming the field at fault ("connections" when none of
// its connections can be read). The message is the reader's own.
class ServerEntryError : public std::invalid_argument {
 public:
  ServerEntryError(const char* field, const char* message) : std::invalid_argument(message), field_(field) {}
  const char* field() const { return field_; }

 private:
  const char* field_;
};

struct PlexServer {
  QString name;
  QString clientIdentifier;  // the server id
  QString accessToken;
  QList<PlexConnection> connections;
  bool owned = false;
  std::optional<QString> product;
  std::optional<QString> platform;
  std::optional<QDateTime> lastSeenAt;
  bool presence = false;

  // Reads every valid connection, each local https one followed by its plain-HTTP twin unless
  // the list already holds it (so a written server reads back as it was). Throws
  // ServerEntryError with "Invalid server data: missing required fields (name,
  // clientIdentifier, accessToken, or connections)", "Server has no valid connections",
  // or a type error.
  static PlexServer fromJson(const nlohmann::json& json);
  static PlexServer fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  // Discovery: delivers the first address that answers (the saved one when it still does,
  // else the winner of a race of all candidates, upgraded to HTTPS through the alias host
  // where possible), then measures every candidate and delivers a better address when
  // there is one. Ends without an item when nothing answers. Probes carry the access token,
  // so plain HTTP is only ever tried on the server's local network.
  PlexConnectionStream findBestWorkingConnection(std::optional<QString> clientIdentifier,
                                                 std::optional<QString> preferredUrl,
                                                 QString plexDirectDomain = kPlexDirectDomain) const;
  // The failover list: `firstUrl` (when not empty), then every candidate in rank order,
  // without duplicates.
  QStringList prioritizedEndpointUrls(const QString& firstUrl, const QString& plexDirectDomain = kPlexDirectDomain) const;

  bool operator==(const PlexServer&) const = default;
};
