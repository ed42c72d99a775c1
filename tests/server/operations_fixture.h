#pragma once
// What the server operation tests share: a fake server, a response cache over a fresh
// database per test, clients of that server, and readers of what the server received.
#include <QTemporaryDir>
#include <QUrlQuery>
#include <memory>

#include "database/app_database.h"
#include "fake_plex_server.h"
#include "server_test_util.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"

class OperationsFixture {
 public:
  static constexpr const char* token = "tok-ops-123";
  static constexpr const char* serverId = "srv-1";
  static constexpr const char* serverName = "Fake Plex";

  void setUp() {
    folder_ = std::make_unique<QTemporaryDir>();
    database_ = std::make_unique<AppDatabase>(folder_->path(), folder_->path());
    PlexApiCache::initialize(*database_);
    server_ = std::make_unique<testing_support::FakePlexServer>(QString::fromLatin1(token));
    QVERIFY(server_->start());
  }
  void tearDown() {
    server_.reset();
    database_.reset();
    folder_.reset();
  }

  testing_support::FakePlexServer& server() { return *server_; }

  std::unique_ptr<PlexClient> client(const QString& baseUrl = QString(), const QStringList& endpoints = {}) {
    PlexConfig config;
    config.baseUrl = baseUrl.isEmpty() ? server_->baseUrl() : baseUrl;
    config.token = QString::fromLatin1(token);
    config.clientIdentifier = QStringLiteral("client-ops");
    config.version = QStringLiteral("1.0.0");
    return std::make_unique<PlexClient>(config, nullptr, endpoints, QString::fromLatin1(serverId),
                                        QString::fromLatin1(serverName));
  }

  // The one request the server got for `path` (raw, as sent), or an empty one.
  testing_support::HttpRequest only(const QString& path) const {
    const auto requests = server_->requestsTo(path);
    return requests.size() == 1 ? requests.first() : testing_support::HttpRequest();
  }

  // "name=value&..." of a request, decoded, in the order sent.
  static QString queryText(const testing_support::HttpRequest& request) {
    QStringList parts;
    for (const auto& [name, value] : request.query().queryItems(QUrl::FullyDecoded)) parts << name + "=" + value;
    return parts.join('&');
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<AppDatabase> database_;
  std::unique_ptr<testing_support::FakePlexServer> server_;
};
