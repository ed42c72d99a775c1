// Times HomeScreenState::loadContent (Continue Watching and the hubs of every server, merged,
// filtered and reordered, up to the rows the view draws) over two fake servers on loopback that
// each answer after 200 ms, from the first request to the rows being ready, beside one request
// to one of those servers (the slowest answer the load must wait for). Runs take turns; each
// task runs in an event loop that ends the moment it does. Prints best and median of each and
// exits with 1 when the median ratio misses the bound of 1.5.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/app_database.h"
#include "fake_plex_server.h"
#include "providers/multi_server_provider.h"
#include "screens/home/home_screen.h"
#include "services/connectivity_monitor.h"
#include "services/credential_store.h"
#include "services/data_aggregation_service.h"
#include "services/multi_server_manager.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/preferences_store.h"
#include "services/storage_service.h"
#include "services/tmdb_service.h"
#include "utils/app_logger.h"
#include "wait_task.h"

using testing_support::FakePlexServer;

namespace {

constexpr int kServers = 2;
constexpr int kDelayMs = 200;
constexpr int kRuns = 15;
constexpr double kBound = 1.5;

template <class T>
void run(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  auto finish = [&]() -> QCoro::Task<> {
    co_await task;
    done = true;
    loop.quit();
  };
  auto running = finish();
  if (!done) loop.exec();
}

nlohmann::json items(int server, int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    nlohmann::json item = FakePlexServer::movie(QString::number(server * 1000 + i), QStringLiteral("Movie %1").arg(i));
    item["lastViewedAt"] = 1700000000 + server * 100 + i;
    list.push_back(item);
  }
  return list;
}

void serve(FakePlexServer& fake, int server) {
  fake.route("GET", QStringLiteral("/library/onDeck"), FakePlexServer::container({{"Metadata", items(server, 10)}}));
  nlohmann::json hubs = nlohmann::json::array();
  const QStringList titles{"Recently Added Movies", "Recently Released Movies", "Recently Added TV", "Top Unwatched Movies",
                           "Popular", "Continue Watching"};
  for (int h = 0; h < titles.size(); ++h)
    hubs.push_back(FakePlexServer::hub(QStringLiteral("home.%1").arg(h), titles[h], "movie", items(server * 10 + h, 20)));
  fake.route("GET", QStringLiteral("/hubs"), FakePlexServer::container({{"Hub", hubs}}));
}

double median(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return double(values[values.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  // No keyring is needed: the store keeps credentials for this run only.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-orbel-bench");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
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
    serve(*fake, i);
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
  MultiServerProvider provider(&manager, &aggregation);
  // Without a key the trending rows ask nothing.
  TmdbService tmdb(QString{});
  for (auto& fake : fakes) fake->http().setDelay(std::chrono::milliseconds(kDelayMs));

  const std::shared_ptr<PlexClient> one = manager.onlineClients().begin()->second;
  std::vector<qint64> single;
  std::vector<qint64> home;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    run(one->getGlobalHubs());
    single.push_back(timer.nsecsElapsed() / 1000);

    HomeScreenState state;
    state.setMultiServerProvider(&provider);
    state.setTmdbService(&tmdb);
    timer.start();
    run(state.loadContent());
    home.push_back(timer.nsecsElapsed() / 1000);
    if (state.rows()->count() != 1 + 2 * 5 || state.onDeckCount() != 20) return 2;
  }

  const auto best = [](const std::vector<qint64>& v) { return double(*std::min_element(v.begin(), v.end())) / 1000; };
  const double ratio = median(home) / median(single);
  std::printf("home full load from %d servers answering after %d ms (%d runs, times in ms)\n", kServers, kDelayMs, kRuns);
  std::printf("  one request to one server: best %.1f, median %.1f\n", best(single), median(single) / 1000);
  std::printf("  home rows ready:           best %.1f, median %.1f\n", best(home), median(home) / 1000);
  std::printf("  ratio home / one request: median %.3f, best %.3f (target at most %.1f)\n", ratio,
              best(home) / best(single), kBound);
  return ratio <= kBound ? 0 : 1;
}
