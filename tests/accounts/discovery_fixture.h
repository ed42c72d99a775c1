#pragma once
// Servers and addresses for discovery tests: fake media servers on loopback that serve
// HTTPS for the test alias host (through the alias resolver) and plain HTTP on one port.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "fake_plex_server.h"
#include "models/plex_connection_stream.h"
#include "models/plex_server.h"
#include "services/plex_client.h"
#include "test_tls.h"
#include "wait_task.h"

namespace discovery_fixture {

inline PlexConnection connection(const QString& protocol, const QString& address, qint64 port, const QString& uri,
                                 bool local, bool relay = false) {
  PlexConnection c;
  c.protocol = protocol;
  c.address = address;
  c.port = port;
  c.uri = uri;
  c.local = local;
  c.relay = relay;
  return c;
}

// The HTTPS address of a loopback port under the test alias domain.
inline QString aliasUrl(quint16 port) {
  return QStringLiteral("https://%1:%2").arg(testing_support::TestTls::aliasHost()).arg(port);
}

// A local address reached over plain HTTP.
inline PlexConnection localHttp(quint16 port) {
  return connection("http", "127.0.0.1", port, QStringLiteral("http://127.0.0.1:%1").arg(port), true);
}

// A remote address reached over HTTPS through its alias host.
inline PlexConnection remoteHttps(quint16 port, bool relay = false) {
  return connection("https", "127.0.0.1", port, aliasUrl(port), false, relay);
}

// The token the servers of these tests expect unless a test gives another.
inline const QString kServerToken = QStringLiteral("server-token");

inline PlexServer server(const QString& id, const QList<PlexConnection>& connections,
                         const QString& token = kServerToken) {
  PlexServer s;
  s.name = QStringLiteral("Server ") + id;
  s.clientIdentifier = id;
  s.accessToken = token;
  s.connections = connections;
  return s;
}

// Every address the stream delivers until it ends.
inline QStringList drain(PlexConnectionStream stream) {
  QStringList uris;
  while (const auto c = wait(stream.next())) uris << c->uri;
  return uris;
}

// A fake server that also answers HTTPS for the alias host.
inline std::unique_ptr<testing_support::FakePlexServer> tlsServer() {
  auto fake = std::make_unique<testing_support::FakePlexServer>(kServerToken);
  fake->http().enableTls(testing_support::TestTls::serverConfiguration());
  if (!fake->start()) return nullptr;
  return fake;
}

// Trusts the test authority, starts the alias resolver and makes one TLS connection, so the
// loading of the TLS backend (the process's first connection) is part of no race. False on
// failure.
inline bool prepareTls(testing_support::AliasResolver& resolver) {
  testing_support::TestTls::trustTestCa();
  if (!resolver.start()) return false;
  const auto fake = tlsServer();
  return fake && wait(PlexClient::testConnectionWithLatency(aliasUrl(fake->port()), "t", std::nullopt,
                                                            std::chrono::milliseconds(10000)))
                     .success;
}

}  // namespace discovery_fixture
