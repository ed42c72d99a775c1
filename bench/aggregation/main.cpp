// Times DataAggregationService::getOnDeckFromAllServers over four fake servers on loopback
// that each answer after 200 ms, beside the same four requests made one after another.
// Merged in parallel, the result must arrive in under 1.5 times the slowest server's delay.
// Prints the best and the median of several runs and exits with 1 when the median misses
// the bound.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/app_database.h"
#include "fake_plex_server.h"
#include "services/connectivity_monitor.h"
#include "services/credential_store.h"
#include "services/data_aggregation_service.h"
#include "services/multi_server_manager.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/preferences_store.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "wait_task.h"

using testing_support::FakePlexServer;

namespace {

constexpr int kServers = 4;
constexpr int kDelayMs = 200;
constexpr int kRuns = 9;

nlohmann::json onDeck(int server) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) {
    nlohmann::json item = FakePlexServer::movie(QString::number(server * 100 + i), QStringLiteral("Movie %1").arg(i));
    item["lastViewedAt"] = 1700000000 + server * 10 + i;
    items.push_back(item);
  }
  return FakePlexServer::container({{"Metadata", items}});
}

double median(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return double(values[values.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  // No keyring is needed: the store keeps credentials for this run only.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-orbel-bench");
  QCoreApplication app(argc, argv);
  setLoggerLevel(false);

  QTemporaryDir dir;
  PreferencesStore prefs(dir.filePath("preferences.ini"));
  StorageService storage(std::make_unique<CredentialStore>(QStringLiteral("orbel-bench"), std::chrono::milliseconds(2000)));
  wait(storage.initializeWith(&prefs));
  AppDatabase database(dir.path(), dir.path());
  PlexApiCache::initialize(database);

  std::vector<std::unique_ptr<FakePlexServer>> fakes;
  QList<PlexServer> servers;
  for (int i = 0; i < kServers; ++i) {
    auto fake = std::make_unique<FakePlexServer>();
    if (!fake->start()) return 2;
    fake->route("GET", QStringLiteral("/library/onDeck"), onDeck(i));
    PlexServer server;
    server.name = QStringLiteral("Server %1").arg(i);
    server.clientIdentifier = QStringLiteral("srv%1").arg(i);
    server.accessToken = QStringLiteral("token");
    PlexConnection connection;
    connection.protocol = QStringLiteral("http");
    connection.address = QStringLiteral("127.0.0.1");
    connection.port = fake->port();
    connection.uri = fake->baseUrl();
    connection.local = true;
    server.connections = {connection};
    servers.append(server);
    fakes.push_back(std::move(fake));
  }

  ConnectivityMonitor connectivity;
  MultiServerManager manager(&storage);
  manager.setConnectivityMonitor(&connectivity);
  if (wait(manager.connectToAllServers(servers, QStringLiteral("bench"))) != kServers) return 2;
  DataAggregationService aggregation(&manager);
  for (auto& fake : fakes) fake->http().setDelay(std::chrono::milliseconds(kDelayMs));

  std::vector<qint64> merged;
  std::vector<qint64> serial;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer timer;
    timer.start();
    const QList<PlexMetadata> items = wait(aggregation.getOnDeckFromAllServers());
    merged.push_back(timer.elapsed());
    if (items.size() != 20) return 2;

    timer.start();
    for (const auto& [id, client] : manager.onlineClients()) wait(client->getOnDeck());
    serial.push_back(timer.elapsed());
  }

  const double bound = 1.5 * kDelayMs;
  std::printf("continue watching from %d servers answering after %d ms (%d runs)\n", kServers, kDelayMs, kRuns);
  std::printf("  merged in parallel: best %lld ms, median %.0f ms (bound %.0f ms)\n",
              static_cast<long long>(*std::min_element(merged.begin(), merged.end())), median(merged), bound);
  std::printf("  one after another:  best %lld ms, median %.0f ms\n",
              static_cast<long long>(*std::min_element(serial.begin(), serial.end())), median(serial));
  return median(merged) < bound ? 0 : 1;
}
