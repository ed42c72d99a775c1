/*
 * Connects to a list of Plex servers at once, keeps a client and an online flag for those reached,
 * and goes on looking for better addresses. connectToAllServers opens a round, connectServer_
 * fills the maps, and publish_ announces the flags and sets up probes of offline servers; a
 * network change restarts the address search. Coroutines compare the number of their round with
 * round_ after a wait, so that work begun before disconnectAll or a newer connect leaves the maps
 * alone. A QPointer tells them whether the manager still exists, and streams_ holds running
 * searches so that they can be cancelled.
 */
#include "services/multi_server_manager.h"

#include <QDateTime>
#include <algorithm>
#include <type_traits>
#include <vector>

#include "models/plex_connection_stream.h"
#include "services/connectivity_monitor.h"
#include "services/plex_client.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/clock.h"

namespace {

// Clients may be dropped while one of their own replies is being handled.
std::shared_ptr<PlexClient> shareClient(PlexClient* client) {
  return std::shared_ptr<PlexClient>(client, [](PlexClient* c) { c->deleteLater(); });
}

// Runs when a client has moved to another address by itself. The arguments are taken by value
// because the coroutine outlives the call that started it, and a failed save is only logged, so it
// does not disturb the client's switch.
QCoro::Task<> saveEndpointAfterFailover(QPointer<MultiServerManager> manager, StorageService* storage, QString serverId,
                                        QString serverName, QString url) {
  if (!manager) co_return;
  try {
    auto saving = storage->saveServerEndpoint(serverId, url);
    co_await saving;
    appLogger().i(QStringLiteral("Updated endpoint for ") + serverName + QStringLiteral(" after failover: ") + url);
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Failed to save endpoint for ") + serverName, QString::fromUtf8(e.what()));
  }
}

}  // namespace

// The attempts of one connectToAllServers call.
struct MultiServerManager::ConnectRound {
  // An empty result alone would be ambiguous: with finished set it means the attempt failed,
  // without it that the attempt is still running. The round is held by shared pointer, as attempts
  // may write here after the caller has stopped waiting.
  std::vector<std::optional<QString>> results;
  std::vector<bool> finished;
  int remaining = 0;
  std::shared_ptr<AsyncEvent> allDone = std::make_shared<AsyncEvent>();
};

MultiServerManager::MultiServerManager(StorageService* storage, QString plexDirectDomain, QObject* parent)
    : QObject(parent), storage_(storage), plexDirectDomain_(std::move(plexDirectDomain)) {
  // Queued connections to other receivers need the map registered as a metatype to carry it.
  qRegisterMetaType<ServerStatusMap>();
}

MultiServerManager::~MultiServerManager() {
  for (auto& [id, stream] : streams_) stream->cancel();
}

QCoro::Task<StorageService*> MultiServerManager::getStorage_() {
  // A storage given to the constructor wins; otherwise the shared instance is asked for on each
  // call and not kept in storage_.
  if (storage_) co_return storage_;
  auto getting = StorageService::getInstance();
  co_return co_await getting;
}

// ---------------------------------------------------------------------------------------
// Lookups

std::shared_ptr<PlexClient> MultiServerManager::getClient(const QString& serverId) const {
  return clients_.value(serverId);
}

std::optional<PlexServer> MultiServerManager::getServer(const QString& serverId) const {
  const PlexServer* server = servers_.find(serverId);
  return server ? std::optional<PlexServer>(*server) : std::nullopt;
}

bool MultiServerManager::isServerOnline(const QString& serverId) const { return serverStatus_.value(serverId, false); }

QStringList MultiServerManager::onlineServerIds() const {
  QStringList ids;
  for (const auto& [id, online] : serverStatus_)
    if (online) ids.append(id);
  return ids;
}

ServerClientMap MultiServerManager::onlineClients() const {
  ServerClientMap online;
  for (const auto& [id, flag] : serverStatus_) {
    if (!flag) continue;
    // The flag alone is not enough: updateServerStatus can set it for an id that has no client.
    // The reverse also occurs, as a client stays in the map while its server is offline.
    if (const auto client = clients_.value(id)) online.insert(id, client);
  }
  return online;
}

// ---------------------------------------------------------------------------------------
// Connecting

QCoro::Task<int> MultiServerManager::connectToAllServers(QList<PlexServer> servers,
                                                         std::optional<QString> clientIdentifier) {
  // Returns before round_ is raised, so an empty list leaves the current round and its servers as
  // they are.
  if (servers.isEmpty()) {
    appLogger().w(QStringLiteral("No servers to connect to"));
    co_return 0;
  }
  QPointer<MultiServerManager> self(this);
  appLogger().i(QStringLiteral("Connecting to %1 servers...").arg(servers.size()));
  // Kept in the member because later probes and address searches identify themselves with the same
  // value.
  clientIdentifier_ = clientIdentifier ? *clientIdentifier : QString::number(QDateTime::currentMSecsSinceEpoch());

  const int round = ++round_;
  serverOrder_.clear();
  for (const PlexServer& server : servers) serverOrder_.append(server.clientIdentifier);
  auto attempts = std::make_shared<ConnectRound>();
  attempts->results.resize(size_t(servers.size()));
  attempts->finished.resize(size_t(servers.size()), false);
  // Set in full before the first attempt starts. A QCoro task runs at the call, so an attempt may
  // finish inside the loop below; counting up there could reach zero and set the event with
  // servers still to come.
  attempts->remaining = int(servers.size());
  for (int i = 0; i < servers.size(); ++i) attemptInto_(attempts, i, servers[i]);
  const std::shared_ptr<AsyncEvent> allDone = attempts->allDone;
  // Ends when the last attempt sets the event or when connectLimit_ has passed. An attempt that
  // misses the limit is not cancelled; it may still enter its server in the maps, but is not
  // counted here.
  auto waiting = allDone->wait(connectLimit_, clock_);
  co_await waiting;
  if (!self) co_return 0;

  int count = 0;
  // With three servers, one connected, one failed and one still running, finished is true, true,
  // false. Only the first has a result, so count is 1 and the log reads 1/3; the third gets the
  // timeout warning.
  for (size_t i = 0; i < attempts->finished.size(); ++i) {
    if (!attempts->finished[i]) {
      appLogger().w(QStringLiteral("Server connection timed out"), servers[qsizetype(i)].name);
    } else if (attempts->results[i]) {
      ++count;
    }
  }
  publish_();
  appLogger().i(QStringLiteral("Connected to %1/%2 servers successfully").arg(count).arg(servers.size()));
  // disconnectAll or a newer connect during the wait has changed round_; monitoring is then not
  // started on behalf of this older round.
  if (count > 0 && round == round_) startNetworkMonitoring();
  co_return count;
}

QCoro::Task<> MultiServerManager::attemptInto_(std::shared_ptr<ConnectRound> attempts, int index, PlexServer server) {
  QPointer<MultiServerManager> self(this);
  auto connecting = connectServer_(std::move(server), clientIdentifier_.value_or(QString()), round_);
  const std::optional<QString> id = co_await connecting;
  // The result goes into the shared round and not into the manager, so writing it needs no check
  // that the manager still exists. A failed connection comes back as an empty id and counts down
  // like a successful one.
  attempts->results[size_t(index)] = id;
  attempts->finished[size_t(index)] = true;
  if (--attempts->remaining == 0) attempts->allDone->set();
}

// Returns the server's id on success and nothing on failure or when the round has ended. It
// changes the maps without announcing it: connectToAllServers publishes once for the whole round,
// and probeServer_ publishes after a success.
QCoro::Task<std::optional<QString>> MultiServerManager::connectServer_(PlexServer server, QString clientIdentifier,
                                                                       int round) {
  QPointer<MultiServerManager> self(this);
  const QString id = server.clientIdentifier;
  appLogger().d(QStringLiteral("Attempting connection to server: ") + server.name);
  std::shared_ptr<PlexClient> client;
  std::optional<QString> failure;
  try {
    auto creating = createClientForServer_(clientIdentifier, server, round);
    client = co_await creating;
  } catch (const std::exception& e) {
    // Only noted here, so that a failure passes the same two checks as a success before it touches
    // the maps.
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return std::nullopt;
  if (round != round_) {
    // The servers were dropped or connected anew meanwhile: this result belongs to nobody.
    appLogger().d(QStringLiteral("Dropped a connection result of an earlier round for ") + server.name);
    co_return std::nullopt;
  }
  if (failure) {
    appLogger().e(QStringLiteral("Failed to connect to ") + server.name, *failure);
    // A failed server is entered too, with its flag false. That entry is what makes scheduleProbe_
    // set the timer and probeOfflineServers try the server again.
    servers_.insert(id, server);
    serverStatus_.insert(id, false);
    keepServerListOrder_();
    co_return std::nullopt;
  }
  clients_.insert(id, client);
  servers_.insert(id, server);
  serverStatus_.insert(id, true);
  keepServerListOrder_();
  appLogger().i(QStringLiteral("Successfully connected to ") + server.name);
  co_return id;
}

QCoro::Task<std::shared_ptr<PlexClient>> MultiServerManager::createClientForServer_(QString clientIdentifier,
                                                                                   PlexServer server, int round) {
  QPointer<MultiServerManager> self(this);
  // self is tested first because round_ is a member and must not be read once the manager is gone.
  // The exception thrown on a true answer ends in connectServer_, whose own check drops it without
  // marking the server offline.
  const auto roundEnded = [&] { return !self || round != round_; };
  auto gettingStorage = getStorage_();
  StorageService* storage = co_await gettingStorage;
  if (roundEnded()) throw std::runtime_error("The connect round ended");

  std::optional<QString> saved = storage->getServerEndpoint(server.clientIdentifier);
  // An empty address is treated as none; otherwise value_or below would pass on the empty text
  // instead of the address that works.
  if (saved && saved->isEmpty()) saved.reset();
  auto stream = std::make_shared<PlexConnectionStream>(
      server.findBestWorkingConnection(clientIdentifier, saved, plexDirectDomain_));
  const int streamId = registerStream_(stream);
  auto nexting = stream->next();
  // The first address that answers is enough to build the client. The stream stays open, and
  // drainOptimizationStream_ reads what follows.
  const std::optional<PlexConnection> first = co_await nexting;
  if (roundEnded()) {
    stream->cancel();
    throw std::runtime_error("The connect round ended");
  }
  if (!first) {
    releaseStream_(streamId);
    throw std::runtime_error("No working connection found");
  }

  const QString baseUrl = first->uri;
  const QStringList failover = server.prioritizedEndpointUrls(saved.value_or(baseUrl), plexDirectDomain_);
  auto configuring = PlexConfig::create(baseUrl, clientIdentifier, server.accessToken);
  const PlexConfig config = co_await configuring;
  const QString serverId = server.clientIdentifier;
  const QString serverName = server.name;
  // The client is handed out as a shared pointer and may outlive the manager. Its callback
  // therefore holds a QPointer and its own copies of the id and name, not a reference into the
  // manager or this frame.
  auto client = shareClient(new PlexClient(
      config,
      [self, storage, serverId, serverName](const QString& url) {
        return saveEndpointAfterFailover(self, storage, serverId, serverName, url);
      },
      failover, serverId, serverName));
  auto saving = storage->saveServerEndpoint(serverId, baseUrl);
  co_await saving;
  if (roundEnded()) {
    stream->cancel();
    throw std::runtime_error("The connect round ended");
  }
  // Better addresses found by the latency sweep are taken up in the background.
  drainOptimizationStream_(server, client, streamId, round);
  co_return client;
}

// Holds the client weakly, so waiting for the next address does not keep a dropped client alive.
// The stream is looked up by id: if disconnectAll has emptied streams_, there is nothing left to
// drain.
QCoro::Task<> MultiServerManager::drainOptimizationStream_(PlexServer server, std::weak_ptr<PlexClient> weakClient,
                                                           int streamId, int round) {
  QPointer<MultiServerManager> self(this);
  const auto found = streams_.find(streamId);
  if (found == streams_.end()) co_return;
  const std::shared_ptr<PlexConnectionStream> stream = found->second;
  try {
    for (;;) {
      auto nexting = stream->next();
      const std::optional<PlexConnection> better = co_await nexting;
      if (!better || !self || round != round_) break;
      const std::shared_ptr<PlexClient> client = weakClient.lock();
      if (!client) break;
      if (better->uri == client->config().baseUrl) {
        appLogger().d(QStringLiteral("Background optimization confirmed current endpoint for ") + server.name);
        continue;
      }
      appLogger().i(QStringLiteral("Background optimization found better endpoint for ") + server.name,
                    logDetails({{QStringLiteral("from"), client->config().baseUrl},
                                {QStringLiteral("to"), better->uri},
                                {QStringLiteral("type"), better->kindLabel()}}));
      auto gettingStorage = getStorage_();
      StorageService* storage = co_await gettingStorage;
      auto saving = storage->saveServerEndpoint(server.clientIdentifier, better->uri);
      co_await saving;
      // Saving suspended this coroutine, so the manager may be gone or the round over; the next
      // line reads plexDirectDomain_ from the manager.
      if (!self || round != round_) break;
      auto switching = client->updateEndpointPreferences(server.prioritizedEndpointUrls(better->uri, plexDirectDomain_));
      co_await switching;
    }
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Background connection optimization failed for ") + server.name,
                  QString::fromUtf8(e.what()));
  }
  // Also reached when the loop broke off early, where the search may still be running. Erasing an
  // id that disconnectAll has already removed does nothing.
  stream->cancel();
  if (self) releaseStream_(streamId);
}

int MultiServerManager::registerStream_(std::shared_ptr<PlexConnectionStream> stream) {
  // The counter is not set back by disconnectAll, so a late release of an old id cannot erase a
  // stream registered afterwards.
  const int id = ++nextStreamId_;
  streams_.emplace(id, std::move(stream));
  return id;
}

void MultiServerManager::releaseStream_(int streamId) { streams_.erase(streamId); }

// ---------------------------------------------------------------------------------------
// Status

void MultiServerManager::updateServerStatus(const QString& serverId, bool online) {
  const bool* current = serverStatus_.find(serverId);
  // An unchanged flag is not published, so repeated health checks with the same answer stay
  // silent. An unknown id counts as a change.
  if (current && *current == online) return;
  serverStatus_.insert(serverId, online);
  publish_();
  appLogger().d(QStringLiteral("Server ") + serverId + QStringLiteral(" status changed to: ") +
                (online ? QStringLiteral("true") : QStringLiteral("false")));
}

void MultiServerManager::publish_() {
  if (disposed_) return;
  const ServerStatusMap copy = serverStatus_;
  // Queued, so receivers run from the event loop and cannot change the maps in the middle of the
  // caller's work. Each signal carries the flags as they were at the call, and the call is
  // discarded if the manager is destroyed first.
  QMetaObject::invokeMethod(this, [this, copy] { emit statusChanged(copy); }, Qt::QueuedConnection);
  scheduleProbe_();
}

// Servers connect in whatever order they answer; the maps keep the order of the server list
// so that rows and the rail do not change places from one start to the next.
void MultiServerManager::keepServerListOrder_() {
  // With the list A, B, C and answers from C and then A, the map holds C, A and becomes A, C. Ids
  // outside the list are kept behind the listed ones, in the order they had.
  const auto reorder = [this](auto& map) {
    using Map = std::decay_t<decltype(map)>;
    Map ordered;
    for (const QString& id : serverOrder_)
      if (const auto* value = map.find(id)) ordered.insert(id, *value);
    for (const auto& [id, value] : map)
      if (!ordered.contains(id)) ordered.insert(id, value);
    map = std::move(ordered);
  };
  reorder(serverStatus_);
  reorder(servers_);
  reorder(clients_);
}

QCoro::Task<> MultiServerManager::probeOfflineServers() {
  const int round = round_;
  std::vector<QCoro::Task<>> probes;
  const OrderedMap<PlexServer> servers = servers_;  // the probes change the maps
  for (const auto& [id, server] : servers) {
    if (serverStatus_.value(id, false) || probing_.contains(id)) continue;
    // Marked before the probe starts: the task runs at the call and unmarks the id when done, so
    // marking it afterwards could leave a finished probe marked for good.
    probing_.insert(id);
    probes.push_back(probeServer_(server, round));
  }
  if (!probes.empty()) appLogger().d(QStringLiteral("Probing %1 offline servers").arg(probes.size()));
  // The probes already run side by side; this only waits for them. From here only locals are used,
  // as the manager may be destroyed during a wait.
  for (auto& probe : probes) co_await probe;
}

QCoro::Task<> MultiServerManager::probeServer_(PlexServer server, int round) {
  QPointer<MultiServerManager> self(this);
  const QString id = server.clientIdentifier;
  bool online = false;
  // A server that was connected before still has its client and is only asked for its health; one
  // without a client goes through the whole connection.
  if (const std::shared_ptr<PlexClient> client = clients_.value(id)) {
    auto asking = client->isHealthy();
    online = co_await asking;
    if (!self) co_return;
    probing_.remove(id);
    if (round != round_) co_return;
    if (online) updateServerStatus(id, true);
  } else {
    auto connecting = connectServer_(server, clientIdentifier_.value_or(QString()), round);
    online = bool(co_await connecting);
    if (!self) co_return;
    probing_.remove(id);
    if (round != round_) co_return;
    // The connection stored the client and its flag; the change is published here.
    if (online) publish_();
  }
  appLogger().i(QStringLiteral("Probed offline server ") + server.name + QStringLiteral(": ") +
                (online ? QStringLiteral("reachable again") : QStringLiteral("still unreachable")));
  // scheduleProbe_ does nothing while probing_ has entries, which is why the id is removed first.
  // With two servers probed, the first to fail finds the other still marked, and the last one sets
  // the timer.
  if (!online) scheduleProbe_();
}

// While a server is offline it is probed again after 10 s, then after twice as long each
// time, at most every 5 minutes; the delay starts afresh once every server is online.
void MultiServerManager::scheduleProbe_() {
  if (disposed_) return;
  bool anyOffline = false;
  for (const auto& [id, online] : serverStatus_) anyOffline |= !online;
  // An empty map counts as nothing offline, so the publish_ at the end of disconnectAll leaves no
  // timer behind.
  if (!anyOffline) {
    probeTimer_.reset();
    nextProbeDelay_ = kFirstProbeDelay;
    return;
  }
  if (probeTimer_ || !probing_.isEmpty()) return;
  Clock& clock = clock_ ? *clock_ : Clock::system();
  const std::chrono::milliseconds delay = nextProbeDelay_;
  // The delay in use is taken before doubling: 10, 20, 40, 80 and 160 s, then 300 s, because 320 s
  // is over the limit.
  nextProbeDelay_ = std::min(nextProbeDelay_ * 2, kLongestProbeDelay);
  // The queued call drops the timer before it starts the probes, since a filled probeTimer_ would
  // keep scheduleProbe_ from setting the next one.
  probeTimer_ = clock.startSingleShot(delay, [this] {
    // Released after this call: the timer's own callback must not destroy it.
    QMetaObject::invokeMethod(this, [this] { probeTimer_.reset(); probeOfflineServers(); }, Qt::QueuedConnection);
  });
}

QCoro::Task<> MultiServerManager::checkServerHealth() {
  QPointer<MultiServerManager> self(this);
  const int round = round_;
  appLogger().d(QStringLiteral("Checking health for %1 servers").arg(clients_.size()));
  // Ids and clients are copied side by side with the checks, so clients[i] belongs to checks[i]
  // even if the maps change during a wait, and each client stays alive until its answer is
  // handled.
  std::vector<std::pair<QString, std::shared_ptr<PlexClient>>> clients;
  std::vector<QCoro::Task<bool>> checks;
  for (const auto& [id, client] : clients_) {
    clients.emplace_back(id, client);
    checks.push_back(client->isHealthy());
  }
  for (size_t i = 0; i < checks.size(); ++i) {
    const bool healthy = co_await checks[i];
    // An answer for servers dropped meanwhile changes nothing.
    if (!self || round != round_) co_return;
    if (!healthy) appLogger().w(QStringLiteral("Server ") + clients[i].first + QStringLiteral(" health check failed"));
    updateServerStatus(clients[i].first, healthy);
  }
}

// ---------------------------------------------------------------------------------------
// Network changes

void MultiServerManager::setConnectivityMonitor(ConnectivityMonitor* monitor) { connectivity_ = monitor; }

void MultiServerManager::startNetworkMonitoring() {
  // A second connection would run the handler twice for each change.
  if (connectivitySubscription_) {
    appLogger().d(QStringLiteral("Network monitoring already active"));
    return;
  }
  appLogger().i(QStringLiteral("Starting network monitoring for all servers"));
  if (!connectivity_) connectivity_ = ConnectivityMonitor::instance();
  connectivitySubscription_ =
      connect(connectivity_, &ConnectivityMonitor::kindsChanged, this, &MultiServerManager::onConnectivityChanged_);
}

void MultiServerManager::stopNetworkMonitoring() {
  if (connectivitySubscription_) disconnect(connectivitySubscription_);
  connectivitySubscription_ = {};
  appLogger().i(QStringLiteral("Stopped network monitoring"));
}

void MultiServerManager::onConnectivityChanged_(const QStringList& kinds) {
  // The first kind decides, and an empty list reads as "none". Losing the network leaves the
  // online flags alone; only the address search is not started.
  const QString first = kinds.value(0, QStringLiteral("none"));
  if (first == QLatin1String("none")) {
    appLogger().w(QStringLiteral("Connectivity lost, pausing optimization until network returns"));
    return;
  }
  appLogger().d(QStringLiteral("Connectivity change detected, re-optimizing all servers"),
                logDetails({{QStringLiteral("status"), first},
                            {QStringLiteral("interfaces"), kinds.join(QStringLiteral(", "))},
                            {QStringLiteral("serverCount"), servers_.size()}}));
  reoptimizeAllServers_(QStringLiteral("connectivity:") + first);
}

void MultiServerManager::reoptimizeAllServers_(const QString& reason) {
  for (const auto& [id, server] : servers_) {
    // Offline servers are left to the probes.
    if (!serverStatus_.value(id, false)) continue;
    if (activeOptimizations_.contains(id)) {
      appLogger().d(QStringLiteral("Optimization already running for ") + server.name + QStringLiteral(", skipping"),
                    logDetails({{QStringLiteral("reason"), reason}}));
      continue;
    }
    const int optimization = ++nextOptimization_;
    // Entered before the call, because the task starts at once and removes the entry itself when
    // it ends.
    activeOptimizations_.insert(id, optimization);
    reoptimizeServer_(reason, server, round_, optimization);
  }
}

QCoro::Task<> MultiServerManager::reoptimizeServer_(QString reason, PlexServer server, int round, int optimization) {
  QPointer<MultiServerManager> self(this);
  const QString id = server.clientIdentifier;
  const std::shared_ptr<PlexClient> client = clients_.value(id);
  std::shared_ptr<PlexConnectionStream> stream;
  int streamId = 0;
  try {
    auto gettingStorage = getStorage_();
    StorageService* storage = co_await gettingStorage;
    if (!self || round != round_) co_return;
    std::optional<QString> saved = storage->getServerEndpoint(id);
    if (saved && saved->isEmpty()) saved.reset();
    appLogger().d(QStringLiteral("Starting connection optimization for ") + server.name,
                  logDetails({{QStringLiteral("reason"), reason}}));
    stream = std::make_shared<PlexConnectionStream>(
        server.findBestWorkingConnection(clientIdentifier_, saved, plexDirectDomain_));
    streamId = registerStream_(stream);
    for (;;) {
      auto nexting = stream->next();
      const std::optional<PlexConnection> item = co_await nexting;
      if (!item || !self || round != round_) break;
      if (client && client->config().baseUrl == item->uri) {
        appLogger().d(QStringLiteral("Already using optimal endpoint for ") + server.name + QStringLiteral(": ") +
                      item->uri);
        continue;
      }
      auto saving = storage->saveServerEndpoint(id, item->uri);
      co_await saving;
      if (!self || round != round_) break;
      // Without a client there is nothing to switch; the saved address serves the next connection.
      if (!client) {
        appLogger().i(QStringLiteral("Updated optimal endpoint for ") + server.name + QStringLiteral(": ") + item->uri,
                      logDetails({{QStringLiteral("type"), item->kindLabel()}}));
        continue;
      }
      auto switching = client->updateEndpointPreferences(server.prioritizedEndpointUrls(item->uri, plexDirectDomain_));
      co_await switching;
      appLogger().i(QStringLiteral("Switched ") + server.name + QStringLiteral(" to better endpoint: ") + item->uri,
                    logDetails({{QStringLiteral("type"), item->kindLabel()}}));
    }
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Connection optimization failed for ") + server.name, QString::fromUtf8(e.what()));
  }
  if (stream) stream->cancel();
  if (!self) co_return;
  if (streamId) releaseStream_(streamId);
  // Suppose run 4 is under way when disconnectAll clears the map, and run 7 is then entered for
  // the same server. When run 4 ends it finds 7, not its own number, and leaves the entry in
  // place.
  if (activeOptimizations_.value(id) == optimization) activeOptimizations_.remove(id);
}

// ---------------------------------------------------------------------------------------
// Disconnect

void MultiServerManager::disconnectAll() {
  appLogger().i(QStringLiteral("Disconnecting all servers"));
  stopNetworkMonitoring();
  // Clearing the maps alone would not do: a connection still under way would put its server back.
  // With the number raised, it finds its round over and drops its result.
  ++round_;
  // Discovery still running for the dropped servers ends here.
  for (auto& [id, stream] : streams_) stream->cancel();
  streams_.clear();
  // Clients held elsewhere live on until their last owner lets go.
  clients_.clear();
  servers_.clear();
  serverStatus_.clear();
  activeOptimizations_.clear();
  probing_.clear();
  probeTimer_.reset();
  nextProbeDelay_ = kFirstProbeDelay;
  publish_();
}

void MultiServerManager::dispose() {
  disconnectAll();
  // Set after disconnectAll, so the emptied map is still announced; from then on publish_ and
  // scheduleProbe_ return at once.
  disposed_ = true;
}
