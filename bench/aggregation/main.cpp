// Times DataAggregationService::getOnDeckFromAllServers over four fake servers on loopback
// that each answer after 200 ms, beside one request to one of those servers (the least the
// merge can take) and the four requests made one after another. Runs take turns; every task
// runs in a real event loop that ends the moment the task does. Merged in parallel, the
// result must arrive within 1.1 times the one request. Prints best and median of each and
// exits with 1 when the median ratio misses the bound.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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
constexpr int kRuns = 15;
constexpr double kBound = 1.1;

// Runs the event loop until the task is done, and no longer.
template <class T>
T run(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> result;
  auto finish = [&]() -> QCoro::Task<> {
    result = co_await task;
    loop.quit();
  };
  auto running = finish();
  if (!result) loop.exec();
  return std::move(*result);
}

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
    auto fake = std::make_unique<FakePlexServer>(QStringLiteral("token"));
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

  const auto clients = manager.onlineClients();
  const std::shared_ptr<PlexClient> one = clients.begin()->second;
  std::vector<qint64> merged;
  std::vector<qint64> single;
  std::vector<qint64> serial;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    (void)run(one->getOnDeck());
    single.push_back(timer.nsecsElapsed() / 1000);

    timer.start();
    const QList<PlexMetadata> items = run(aggregation.getOnDeckFromAllServers());
    merged.push_back(timer.nsecsElapsed() / 1000);
    if (items.size() != 20) return 2;

    timer.start();
    for (const auto& [id, client] : clients) (void)run(client->getOnDeck());
    serial.push_back(timer.nsecsElapsed() / 1000);
  }

  const auto best = [](const std::vector<qint64>& v) { return double(*std::min_element(v.begin(), v.end())) / 1000; };
  const double ratio = median(merged) / median(single);
  std::printf("continue watching from %d servers answering after %d ms (%d runs, times in ms)\n", kServers, kDelayMs,
              kRuns);
  std::printf("  one request to one server: best %.1f, median %.1f\n", best(single), median(single) / 1000);
  std::printf("  merged in parallel:        best %.1f, median %.1f\n", best(merged), median(merged) / 1000);
  std::printf("  one after another:         best %.1f, median %.1f\n", best(serial), median(serial) / 1000);
  std::printf("  ratio merged / one request: median %.3f, best %.3f (target at most %.1f)\n", ratio,
              best(merged) / best(single), kBound);
  return ratio <= kBound ? 0 : 1;
}
