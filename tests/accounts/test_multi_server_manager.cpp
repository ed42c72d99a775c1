// The multi-server manager against loopback fakes: parallel connections with one client
// each and their flags published, servers going down and coming back, the connect limit,
// better addresses taken up in the background and after a network change, and the connect
// rounds that keep late results of a former user out.
#include <QSignalSpy>
#include <QTest>

#include "account_test_env.h"
#include "discovery_fixture.h"
#include "services/connectivity_monitor.h"
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "wait_task.h"
#include "utils/app_logger.h"
#include "test_classes.h"

using namespace discovery_fixture;
using testing_support::AliasResolver;
using testing_support::FakePlexServer;
using testing_support::TestTls;

namespace {

// An emission is recorded as its argument list, and the status map is argument 0. The index must
// already exist, so callers first wait for the spy to reach the size they need.
ServerStatusMap statusAt(const QSignalSpy& spy, int index) { return spy.at(index).at(0).value<ServerStatusMap>(); }

// The task's value, noting how many status events had arrived when it ended.
QCoro::Task<int> notingEventsAtEnd(QCoro::Task<int> task, const QSignalSpy* spy, int* events) {
  // The spy is counted in the same turn in which the awaited task ends, so an event that the
  // manager leaves for a later turn isn't included. Both pointers must outlive the coroutine,
  // because it uses them after its suspension.
  const int value = co_await task;
  *events = int(spy->size());
  co_return value;
}

// Builds an expected map by inserting the pairs in the order written, so expectations can be
// listed in the order of the server list.
ServerStatusMap statusOf(std::initializer_list<std::pair<QString, bool>> entries) {
  ServerStatusMap map;
  for (const auto& [id, flag] : entries) map.insert(id, flag);
  return map;
}

}  // namespace

class TestMultiServerManager : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void serversConnectInParallelWithOneClientEach();
  void emptyListAndAllFailing();
  void serverGoingDownAndComingBack();
  void slowServerMissesTheLimitAndJoinsSilently();
  void betterAddressIsTakenUpInTheBackground();
  void networkChangeReoptimisesOnlineServers();
  void statusUpdatesPublishOnlyChanges();
  void connectFinishingAfterDisconnectIsDropped();
  void disconnectStopsBackgroundDiscovery();
  void offlineServersAreProbedAgain();
  void orderFollowsTheServerList();

 private:
  std::unique_ptr<MultiServerManager> manager();

  // Filled once in initTestCase and kept for the whole run, unlike the storage, which is new for
  // each test.
  AliasResolver resolver_;
  std::unique_ptr<AccountTestEnv> env_;
  // Outlives the single test, so init puts it back to ethernet. Otherwise the kinds set by the
  // network change test would carry over into the next one.
  ConnectivityMonitor connectivity_;
};

void TestMultiServerManager::initTestCase() {
  QVERIFY(prepareTls(resolver_));
}

void TestMultiServerManager::init() {
  env_ = std::make_unique<AccountTestEnv>();
  connectivity_.setKinds({QStringLiteral("ethernet")});
  MemoryLogOutput::clearLogs();
}

// The managers are locals of the test functions, so they are already gone when the storage behind
// their raw pointer is destroyed here.
void TestMultiServerManager::cleanup() { env_.reset(); }

// Makes a manager on the fixture's storage and connectivity monitor. It receives both as plain
// pointers, so the returned object must not outlive the running test.
std::unique_ptr<MultiServerManager> TestMultiServerManager::manager() {
  auto m = std::make_unique<MultiServerManager>(env_->storage.get(), TestTls::aliasDomain());
  m->setConnectivityMonitor(&connectivity_);
  return m;
}

void TestMultiServerManager::serversConnectInParallelWithOneClientEach() {
  FakePlexServer a{discovery_fixture::kServerToken};
  FakePlexServer b{discovery_fixture::kServerToken};
  QVERIFY(a.start() && b.start());
  // Both are asked before either answers; a answers first, so it gets its flag first.
  a.http().hold();
  b.http().hold();
  auto m = manager();
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  // Starts at -1 so that the later comparison with 0 also proves that the helper ran to its end
  // and wrote a count.
  int eventsAtEnd = -1;
  auto connecting = startTask(notingEventsAtEnd(
      m->connectToAllServers({server("a", {localHttp(a.port())}), server("b", {localHttp(b.port())})},
                             QStringLiteral("client-1")),
      &spy, &eventsAtEnd));
  // Both replies are still held here, so seeing a request at both fakes proves that the
  // connections run side by side. A manager that took one server after the other would wait on a
  // forever and never ask b.
  QTRY_VERIFY(!a.requests().isEmpty() && !b.requests().isEmpty());
  a.http().release();
  // Waiting for a's flag before releasing b fixes the order of completion, and shows that a server
  // is online before the whole connect round has ended.
  QTRY_VERIFY(m->isServerOnline("a"));
  b.http().release();
  QTRY_VERIFY(connecting->done);
  QVERIFY(connecting->ok());
  const int count = *connecting->value;
  QCOMPARE(count, 2);
  QVERIFY(m->getClient("a") && m->getClient("b") && m->getClient("a") != m->getClient("b"));
  QCOMPARE(m->getClient("a")->serverId(), QStringLiteral("a"));
  QCOMPARE(m->getClient("b")->config().baseUrl, b.baseUrl());
  QCOMPARE(m->onlineServerIds(), (QStringList{"a", "b"}));
  QCOMPARE(m->onlineClients().keys(), (QStringList{"a", "b"}));
  QCOMPARE(m->getServer("a")->name, QStringLiteral("Server a"));
  // A successful connect also saves the address it used, which a later connect can try first.
  QCOMPARE(env_->storage->getServerEndpoint("a"), std::optional<QString>(a.baseUrl()));
  QVERIFY(m->isMonitoringNetwork());
  // The event arrives in a later turn, once.
  QCOMPARE(eventsAtEnd, 0);
  QTRY_COMPARE(spy.size(), 1);
  QCOMPARE(statusAt(spy, 0), statusOf({{"a", true}, {"b", true}}));
  QCOMPARE(a.requestsTo("/").value(0).header("X-Plex-Client-Identifier"), QByteArray("client-1"));
}

void TestMultiServerManager::emptyListAndAllFailing() {
  auto m = manager();
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  // With no servers the round ends with 0 and publishes nothing. The single event counted further
  // down therefore belongs to the second call alone.
  QCOMPARE(wait(m->connectToAllServers({})), 0);
  QVERIFY(!m->isMonitoringNetwork());

  FakePlexServer a{discovery_fixture::kServerToken};
  QVERIFY(a.start());
  a.refuse();
  // Two different failures in one round: a has an address that refuses, b has no address to try.
  // Neither raises; both just leave the count at 0.
  QCOMPARE(wait(m->connectToAllServers({server("a", {localHttp(a.port())}), server("b", {})})), 0);
  QTRY_COMPARE(spy.size(), 1);  // nothing for the empty list, one event for the failures
  // In the server list's order, although the server without addresses failed first.
  QCOMPARE(statusAt(spy, 0), statusOf({{"a", false}, {"b", false}}));
  QVERIFY(!m->isMonitoringNetwork());
  // A failed server stays known to the manager, although it has no client. Callers must therefore
  // not take a known server as proof that getClient gives one.
  QVERIFY(m->getServer("b"));
  QVERIFY(!m->getClient("b"));
  // Without a client identifier the manager names itself with the current time.
  const qint64 stamp = m->clientIdentifier()->toLongLong();
  // The minute of tolerance covers a slow run. An identifier that isn't a number would convert to
  // 0 and fail the comparison.
  QVERIFY(qAbs(stamp - QDateTime::currentMSecsSinceEpoch()) < 60000);
}

void TestMultiServerManager::serverGoingDownAndComingBack() {
  FakePlexServer a{discovery_fixture::kServerToken};
  FakePlexServer b{discovery_fixture::kServerToken};
  QVERIFY(a.start() && b.start());
  auto m = manager();
  QCOMPARE(wait(m->connectToAllServers({server("a", {localHttp(a.port())}), server("b", {localHttp(b.port())})})), 2);
  // The spy is attached after the connect has returned and still sees its event, because
  // publication waits for a later turn. Waiting for it here keeps the following counts exact: 1
  // for the connect, 2 for the loss, 3 for the return.
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  QTRY_COMPARE(spy.size(), 1);

  a.refuse();
  wait(m->checkServerHealth());
  QVERIFY(!m->isServerOnline("a"));
  QCOMPARE(m->onlineServerIds(), QStringList{"b"});
  QCOMPARE(m->onlineClients().keys(), QStringList{"b"});
  QTRY_COMPARE(spy.size(), 2);
  // The event carries the whole map, with unchanged b beside changed a, so a receiver can replace
  // its state instead of merging.
  QCOMPARE(statusAt(spy, 1).size(), 2);
  QVERIFY(!statusAt(spy, 1).value("a") && statusAt(spy, 1).value("b"));

  QVERIFY(a.start());
  wait(m->checkServerHealth());
  QVERIFY(m->isServerOnline("a"));
  QTRY_COMPARE(spy.size(), 3);
  QCOMPARE(statusAt(spy, 2).size(), 2);
  QVERIFY(statusAt(spy, 2).value("a") && statusAt(spy, 2).value("b"));
  wait(m->checkServerHealth());  // nothing changed: no event
  // An absence can't be polled for, so the test gives a wrong event 100 ms to turn up; wait
  // returns false when none came.
  QVERIFY(!spy.wait(100));
}

void TestMultiServerManager::slowServerMissesTheLimitAndJoinsSilently() {
  FakePlexServer fast{discovery_fixture::kServerToken};
  FakePlexServer slow{discovery_fixture::kServerToken};
  QVERIFY(fast.start() && slow.start());
  slow.http().hold();
  auto m = manager();
  testing_support::ManualClock clock;
  // The limit is measured on the manual clock, so 250 ms pass only when the test says so. It has
  // to be set before the connect round that it is to govern.
  m->setConnectLimit(std::chrono::milliseconds(250), &clock);
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  auto connecting = startTask(m->connectToAllServers({server("fast", {localHttp(fast.port())}),
                                                      server("slow", {localHttp(slow.port())})}));
  // Time may only move once fast is online and slow has been asked. Otherwise the limit could cut
  // off fast as well and the count would not be 1.
  QTRY_VERIFY(m->isServerOnline("fast") && !slow.requests().isEmpty());
  // Checks the edge of the limit: after 249 ms the round must still be open, and 1 ms more makes
  // 250 and ends it. Processing events in between gives a timer that fired too early the chance to
  // show.
  clock.advance(std::chrono::milliseconds(249));
  QCoreApplication::processEvents();
  QVERIFY(!connecting->done);
  clock.advance(std::chrono::milliseconds(1));
  QTRY_VERIFY(connecting->done);
  QCOMPARE(connecting->value, std::optional<int>(1));
  QVERIFY(logged("Server connection timed out"));
  QTRY_COMPARE(spy.size(), 1);
  // The slow server is absent from the map rather than false: at the limit its attempt is still
  // undecided.
  QCOMPARE(statusAt(spy, 0), statusOf({{"fast", true}}));
  // It connects later: online without an event.
  slow.http().release();
  QTRY_VERIFY(m->isServerOnline("slow"));
  QCOMPARE(m->onlineServerIds(), (QStringList{"fast", "slow"}));
  QVERIFY(!spy.wait(100));
  QCOMPARE(spy.size(), 1);
}

void TestMultiServerManager::betterAddressIsTakenUpInTheBackground() {
  FakePlexServer local{discovery_fixture::kServerToken};
  QVERIFY(local.start());
  // The delay keeps the local address from answering before the test has seen the client on the
  // remote one. It also makes local the slower of the two, so the later move shows that being
  // local counts for more than a quick answer.
  local.http().setDelay(std::chrono::milliseconds(50));
  const auto remote = tlsServer();
  QVERIFY(remote);
  const PlexServer s = server("s", {localHttp(local.port()), remoteHttps(remote->port())});
  wait(env_->storage->saveServerEndpoint("s", aliasUrl(remote->port())));
  auto m = manager();
  QCOMPARE(wait(m->connectToAllServers({s}, QStringLiteral("client-1"))), 1);
  // The saved remote address is used first; the sweep then moves the client home.
  const auto client = m->getClient("s");
  QCOMPARE(client->config().baseUrl, aliasUrl(remote->port()));
  // The client fetched before the sweep is read again, so the move has to happen inside that same
  // object. Users who already hold the client follow to the new address without asking the manager
  // again.
  QTRY_COMPARE_WITH_TIMEOUT(client->config().baseUrl, local.baseUrl(), 5000);
  QTRY_COMPARE(env_->storage->getServerEndpoint("s"), std::optional<QString>(local.baseUrl()));
  QVERIFY(logged("Background optimization found better endpoint for Server s"));
}

void TestMultiServerManager::networkChangeReoptimisesOnlineServers() {
  FakePlexServer a{discovery_fixture::kServerToken};
  FakePlexServer b{discovery_fixture::kServerToken};
  QVERIFY(a.start() && b.start());
  // Slows b's answers so that its optimisation is still running when the second network change
  // arrives below.
  b.http().setDelay(std::chrono::milliseconds(100));
  auto m = manager();
  QCOMPARE(wait(m->connectToAllServers({server("a", {localHttp(a.port())}), server("b", {localHttp(b.port())})})), 2);
  QTRY_VERIFY(logged("Latency sweep confirmed initial endpoint is optimal"));
  // Only the flag is changed; the fake itself still answers. That a receives no request later
  // therefore shows that it was skipped, not that it was unreachable.
  m->updateServerStatus("a", false);  // offline servers are left alone
  a.clearRequests();
  b.clearRequests();
  MemoryLogOutput::clearLogs();

  // The monitor tells the manager within the call, so the log can be checked at once, without
  // waiting.
  connectivity_.setKinds({QStringLiteral("none")});
  QVERIFY(logged("Connectivity lost, pausing optimization until network returns"));
  QVERIFY(!logged("Starting connection optimization"));

  // Two changes in one turn: the first starts optimising b, and the second finds that run
  // unfinished and skips it. Without this rule a burst of changes would stack up sweeps against
  // one server.
  connectivity_.setKinds({QStringLiteral("wifi")});
  connectivity_.setKinds({QStringLiteral("ethernet"), QStringLiteral("wifi")});
  QVERIFY(logged("Optimization already running for Server b, skipping"));
  QTRY_VERIFY(logged("Already using optimal endpoint for Server b"));
  QTRY_VERIFY(!b.requestsTo("/").isEmpty());
  QVERIFY(a.requests().isEmpty());
  QCOMPARE(m->getClient("b")->config().baseUrl, b.baseUrl());
}

void TestMultiServerManager::statusUpdatesPublishOnlyChanges() {
  auto m = manager();
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  m->updateServerStatus("x", false);  // an id without a flag counts as changed
  m->updateServerStatus("x", false);
  m->updateServerStatus("y", true);
  // Three calls give two events, since repeating false for x changes nothing. The first event
  // holds x alone although y was set before the events were awaited, so an event carries the map
  // as it stood at its change.
  QTRY_COMPARE(spy.size(), 2);
  QCOMPARE(statusAt(spy, 0), statusOf({{"x", false}}));
  QCOMPARE(statusAt(spy, 1), statusOf({{"x", false}, {"y", true}}));
  // Disconnecting publishes an empty map, which tells receivers to drop their flags instead of
  // keeping the last ones.
  m->disconnectAll();
  QTRY_COMPARE(spy.size(), 3);
  QVERIFY(statusAt(spy, 2).isEmpty());
  QVERIFY(m->onlineServerIds().isEmpty());
  QVERIFY(!m->isServerOnline("y"));
}

void TestMultiServerManager::connectFinishingAfterDisconnectIsDropped() {
  FakePlexServer slow{discovery_fixture::kServerToken};
  QVERIFY(slow.start());
  slow.http().setDelay(std::chrono::milliseconds(300));
  auto m = manager();
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  bool done = false;
  int count = -1;
  // The servers are taken by value, so the coroutine has its own list after the temporary in the
  // call is gone. The two results are references to locals, so the test must stay in this function
  // until the coroutine has finished.
  auto run = [](MultiServerManager* manager, QList<PlexServer> servers, bool& finished, int& result) -> QCoro::Task<> {
    result = co_await manager->connectToAllServers(servers, QStringLiteral("client-1"));
    finished = true;
  };
  auto connecting = run(m.get(), {server("old", {localHttp(slow.port())}, "old-user-token")}, done, count);
  // The disconnect has to fall in the middle of the attempt: after the request has gone out, but
  // within the 300 ms before its answer.
  QTRY_VERIFY(!slow.requests().isEmpty());
  m->disconnectAll();  // a profile switch or logout meanwhile
  QTRY_VERIFY(done);
  // The answer does arrive and is good, but its round has ended, so it counts for nothing. The
  // checks below go through the places it could have leaked into: client, server, flag, saved
  // address and network monitoring.
  QCOMPARE(count, 0);
  QVERIFY(!m->getClient("old"));
  QVERIFY(!m->getServer("old"));
  QVERIFY(!m->isServerOnline("old"));
  QVERIFY(!env_->storage->getServerEndpoint("old"));
  QVERIFY(!m->isMonitoringNetwork());
  // The number of events is left open here. What matters is that none reports the old server
  // online, and a map without it counts as false.
  for (int i = 0; i < spy.size(); ++i) QVERIFY(!statusAt(spy, i).value("old", false));
}

void TestMultiServerManager::disconnectStopsBackgroundDiscovery() {
  FakePlexServer local{discovery_fixture::kServerToken};
  QVERIFY(local.start());
  // Keeps the sweep waiting for the local address for 150 ms, so the disconnect reaches it while
  // it is still running.
  local.http().setDelay(std::chrono::milliseconds(150));
  const auto remote = tlsServer();
  QVERIFY(remote);
  const PlexServer s = server("s", {localHttp(local.port()), remoteHttps(remote->port())});
  wait(env_->storage->saveServerEndpoint("s", aliasUrl(remote->port())));
  auto m = manager();
  QCOMPARE(wait(m->connectToAllServers({s})), 1);
  // Held beyond the disconnect, because the manager no longer gives it out and its address is
  // needed to show that the sweep left it alone.
  const auto client = m->getClient("s");
  m->disconnectAll();
  QTRY_VERIFY_WITH_TIMEOUT(logged("Server connection discovery stopped"), 5000);
  QCOMPARE(client->config().baseUrl, aliasUrl(remote->port()));
  QCOMPARE(env_->storage->getServerEndpoint("s"), std::optional<QString>(aliasUrl(remote->port())));
  QVERIFY(!logged("Background optimization found better endpoint"));
}

void TestMultiServerManager::offlineServersAreProbedAgain() {
  FakePlexServer a{discovery_fixture::kServerToken};
  FakePlexServer b{discovery_fixture::kServerToken};
  QVERIFY(a.start() && b.start());
  b.refuse();
  auto m = manager();
  testing_support::ManualClock clock;
  m->setConnectLimit(MultiServerManager::kConnectLimit, &clock);
  QSignalSpy spy(m.get(), &MultiServerManager::statusChanged);
  QCOMPARE(wait(m->connectToAllServers({server("a", {localHttp(a.port())}), server("b", {localHttp(b.port())})})), 1);
  QTRY_COMPARE(spy.size(), 1);
  // With no client there is nothing to run a health check on, so the probes below have to connect
  // from the start.
  QVERIFY(!m->getClient("b"));

  // Still down at the first probe; back when the doubled delay has passed.
  clock.advance(MultiServerManager::kFirstProbeDelay);
  QTRY_VERIFY(logged("Probed offline server Server b: still unreachable"));
  QVERIFY(b.start());
  clock.advance(MultiServerManager::kFirstProbeDelay);
  QCoreApplication::processEvents();
  QVERIFY(!m->isServerOnline("b"));
  clock.advance(MultiServerManager::kFirstProbeDelay);
  QTRY_VERIFY(m->isServerOnline("b"));
  QVERIFY(m->getClient("b"));
  QTRY_COMPARE(spy.size(), 2);
  QCOMPARE(statusAt(spy, 1), statusOf({{"a", true}, {"b", true}}));

  // A server with a client that failed is asked by its health check, on demand too.
  b.refuse();
  // By now b has a client, so this failure clears its flag through the health check and not
  // through a failed connect.
  wait(m->checkServerHealth());
  QVERIFY(!m->isServerOnline("b"));
  QVERIFY(b.start());
  wait(m->probeOfflineServers());
  QVERIFY(m->isServerOnline("b"));
  // The four events are the connect round, b found by the probe, b lost at the health check, and b
  // found again on demand.
  QTRY_COMPARE(spy.size(), 4);
}

void TestMultiServerManager::orderFollowsTheServerList() {
  FakePlexServer a{discovery_fixture::kServerToken};
  FakePlexServer b{discovery_fixture::kServerToken};
  QVERIFY(a.start() && b.start());
  // b answers first; the list says a, b.
  a.http().hold();
  auto m = manager();
  auto connecting = startTask(
      m->connectToAllServers({server("a", {localHttp(a.port())}), server("b", {localHttp(b.port())})}));
  // b is online while a is still held, so the order of completion is b, a. A map filled in that
  // order would fail the three checks below.
  QTRY_VERIFY(m->isServerOnline("b"));
  a.http().release();
  QTRY_VERIFY(connecting->done);
  QCOMPARE(m->onlineServerIds(), (QStringList{"a", "b"}));
  QCOMPARE(m->onlineClients().keys(), (QStringList{"a", "b"}));
  QCOMPARE(m->serverStatus().keys(), (QStringList{"a", "b"}));
}

int runMultiServerManagerTests(int argc, char** argv) {
  TestMultiServerManager test;
  return test_classes::run(test, argc, argv);
}

#include "test_multi_server_manager.moc"
