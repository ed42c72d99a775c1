#pragma once
// A media server of the account and its addresses, in the JSON form that the account
// service sends and the stored server list keeps.
#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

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

  // Throws std::invalid_argument: "Invalid connection data: missing required fields
  // (protocol, address, port, or uri)", or a type error for a mistyped flag.
  static PlexConnection fromJson(const nlohmann::json& json);
  static PlexConnection fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexConnection&) const = default;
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

  // Reads every valid connection, each local https one followed by its plain-HTTP twin. Throws
  // std::invalid_argument with "Invalid server data: missing required fields (name,
  // clientIdentifier, accessToken, or connections)", "Server has no valid connections",
  // or a type error.
  static PlexServer fromJson(const nlohmann::json& json);
  static PlexServer fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const PlexServer&) const = default;
};
