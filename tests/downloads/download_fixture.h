#pragma once
// What the download tests and their restart helper share: the server id and token of the
// loopback server's client, and the client itself.
#include "services/plex_client.h"

#include <QString>
#include <memory>

namespace download_testing {

inline const QString kServerId = QStringLiteral("srvA");
inline const QString kToken = QStringLiteral("tok-secret-7f3a");

inline std::shared_ptr<PlexClient> makeClient(const QString& baseUrl, const QString& serverId = kServerId,
                                              const QString& token = kToken) {
  PlexConfig config;
  config.baseUrl = baseUrl;
  config.token = token;
  config.clientIdentifier = QStringLiteral("orbel-test");
  return std::make_shared<PlexClient>(config, PlexClient::EndpointChangedCallback{}, QStringList{}, serverId,
                                      QStringLiteral("Server ") + serverId);
}

}  // namespace download_testing
