// The server and library state holders, the connection start-up and the server-client
// lookups, over fake servers: notifications on status events, reconnects and clears, the
// saved library order, hidden libraries, and the translated failure when no client exists.
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

#include "providers/libraries_provider.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/server_state_provider.h"
#include "server_farm.h"
#include "services/plex_client.h"
#include "services/server_connection_orchestrator.h"
#include "utils/app_logger.h"
#include "providers/provider_extensions.h"
#include "test_classes.h"

using json = nlohmann::json;
using testing_support::FakePlexServer;

namespace {

// The key doubles as the title, as the order tests compare keys alone. With server "a" and key "1"
// the library's global key is "a:1".
PlexLibrary library(const QString& serverId, const QString& key, const QString& type = QStringLiteral("movie")) {
  PlexLibrary l;
  l.key = key;
  l.title = key;
  l.type = type;
  l.serverId = serverId;
  return l;
}

// The list order is kept, so one comparison checks both which libraries are present and how they
// are sorted.
QStringList keysOf(const QList<PlexLibrary>& libraries) {
  QStringList keys;
  for (const PlexLibrary& l : libraries) keys << l.globalKey();
  return keys;
}

// Only entries at error level count, so the same text logged as a warning is ignored. The log is
// shared by the process, so a caller that wants exact counts clears it first.
int errorLines(const QString& text) {
  int count = 0;
  for (const LogEntry& entry : MemoryLogOutput::getLogs())
    if (entry.level == LogLevel::error && entry.message.contains(text)) ++count;
  return count;
}

}  // namespace

class TestStateHolders : public QObject {
  Q_OBJECT
 private slots:
  void multiServerProviderFollowsTheManager();
  void libraryOrder_data();
  void libraryOrder();
  void librariesLoadInTheSavedOrderWithoutMusic();
  void librariesOfAServerThatComesBack();
  void hiddenLibraries();
  void connectionStartUp();
  void lookupsFailWithTheTranslatedText();
};

void TestStateHolders::multiServerProviderFollowsTheManager() {
  ServerFarm farm(2);
  MultiServerProvider provider(&farm.manager(), &farm.aggregation());
  QSignalSpy changed(&provider, &MultiServerProvider::changed);
  QVERIFY(!provider.hasConnectedServers());
  QCOMPARE(farm.connect(), 2);
  // Two servers connect but one notification arrives, so listeners are not told once per server.
  // It comes through the event loop, hence the waiting comparison.
  QTRY_COMPARE(changed.size(), 1);  // the manager's status event
  QCOMPARE(provider.onlineServerCount(), 2);
  QCOMPARE(provider.getClientForServer("srvA"), farm.manager().getClient("srvA"));

  // The health check has to find the refusing server by itself. Server A then goes offline and
  // causes one more notification, which brings the count to two.
  farm.fake(0).refuse();
  wait(provider.checkServerHealth());
  QTRY_COMPARE(changed.size(), 2);
  QCOMPARE(provider.onlineServerIds(), QStringList{"srvB"});

  // A reconnect notifies directly and through the events it causes.
  changed.clear();
  QCOMPARE(wait(provider.reconnectWithServers({farm.server(1)}, QStringLiteral("cid"))), 1);
  // This count is read without waiting, which shows that a notification was sent before the
  // reconnect returned. The next line waits for the ones that follow. Both are lower bounds, so
  // extra status events don't break the test.
  QVERIFY(changed.size() >= 1);
  QTRY_VERIFY(changed.size() >= 3);
  QCOMPARE(provider.onlineServerIds(), QStringList{"srvB"});
  // Reconnecting replaces the set of servers: server A was not in the list given, so it is gone
  // from the manager and not merely offline.
  QVERIFY(!farm.manager().getServer("srvA"));

  changed.clear();
  // An empty list is allowed. It connects nothing, still notifies, and leaves no server from the
  // previous set connected.
  QCOMPARE(wait(provider.reconnectWithServers({}, QStringLiteral("cid"))), 0);
  QVERIFY(changed.size() >= 1);
  QVERIFY(!provider.hasConnectedServers());
  // Clearing when nothing is connected is allowed and changes nothing.
  provider.clearAllConnections();
  QVERIFY(!provider.hasConnectedServers());

  ServerStateProvider state;
  QSignalSpy stateChanged(&state, &ServerStateProvider::changed);
  state.notifyStateChanged();
  QCOMPARE(stateChanged.size(), 1);
}

void TestStateHolders::libraryOrder_data() {
  QTest::addColumn<QStringList>("arriving");
  QTest::addColumn<std::optional<QStringList>>("saved");
  QTest::addColumn<QStringList>("expected");
  // The saved keys "a:1" and "b:2" come first in their saved order. "c:3" is not in the saved
  // list, so it goes to the end although it arrived before "a:1".
  QTest::newRow("saved first, new ones after") << QStringList{"b:2", "c:3", "a:1"}
                                               << std::optional<QStringList>({"a:1", "b:2"})
                                               << QStringList{"a:1", "b:2", "c:3"};
  // The saved list names "x:9", which did not arrive, and "a:1" twice. The result holds "a:1"
  // once, then "b:2" as the one left over: stale or repeated keys neither add nor duplicate a
  // library.
  QTest::newRow("a key that no longer exists is skipped")
      << QStringList{"b:2", "a:1"} << std::optional<QStringList>({"x:9", "a:1", "a:1"}) << QStringList{"a:1", "b:2"};
  QTest::newRow("an empty saved list keeps the arrival order")
      << QStringList{"b:2", "a:1"} << std::optional<QStringList>(QStringList()) << QStringList{"b:2", "a:1"};
  // Here the optional has no value, while the row above holds an empty list. Both must leave the
  // arrival order as it is.
  QTest::newRow("nothing saved") << QStringList{"b:2", "a:1"} << std::optional<QStringList>() << QStringList{"b:2", "a:1"};
}

void TestStateHolders::libraryOrder() {
  QFETCH(QStringList, arriving);
  QFETCH(std::optional<QStringList>, saved);
  QFETCH(QStringList, expected);
  QList<PlexLibrary> libraries;
  // A key such as "b:2" is split at the colon into server "b" and library key "2". keysOf joins
  // them again, so the rows can be written as plain global keys.
  for (const QString& key : arriving) libraries << library(key.section(':', 0, 0), key.section(':', 1));
  QCOMPARE(keysOf(LibrariesProvider::applyLibraryOrder(libraries, saved)), expected);
}

void TestStateHolders::librariesLoadInTheSavedOrderWithoutMusic() {
  ServerFarm farm(2);
  farm.fake(0).addLibrary(FakePlexServer::library("1", "Films", "movie"));
  farm.fake(0).addLibrary(FakePlexServer::library("2", "Music", "artist"));
  farm.fake(1).addLibrary(FakePlexServer::library("1", "Shows", "show"));
  QCOMPARE(farm.connect(), 2);
  // The saved order also names "srvA:2", the artist library. The expected list further down lacks
  // it, so a saved position does not bring a filtered library back.
  wait(farm.env().storage->saveLibraryOrder({"srvB:1", "srvA:2", "srvA:1"}));

  LibrariesProvider provider(farm.env().storage.get());
  QSignalSpy changed(&provider, &LibrariesProvider::changed);
  wait(provider.loadLibraries());  // not initialised: refused
  QCOMPARE(provider.loadState(), LibrariesProvider::LibrariesLoadState::initial);
  QCOMPARE(changed.size(), 0);

  // Setting the aggregation service is what makes loading possible. Before this call a load
  // returns without changing the state or notifying.
  provider.setAggregationService(&farm.aggregation());
  wait(provider.refresh());
  QCOMPARE(changed.size(), 2);  // loading, loaded
  QCOMPARE(provider.loadState(), LibrariesProvider::LibrariesLoadState::loaded);
  // The server B library comes first because of the saved order, although server A is the first in
  // the farm.
  QCOMPARE(keysOf(provider.libraries()), (QStringList{"srvB:1", "srvA:1"}));
  QCOMPARE(provider.libraries()[0].serverName, std::optional<QString>("Server B"));

  // The new order is stored as a list of global keys. The load after it has to give the same
  // order, which shows that it was read from storage and not just kept in the list.
  wait(provider.updateLibraryOrder({provider.libraries()[1], provider.libraries()[0]}));
  QCOMPARE(farm.env().storage->getLibraryOrder(), std::optional<QStringList>({"srvA:1", "srvB:1"}));
  wait(provider.loadLibraries());
  QCOMPARE(keysOf(provider.libraries()), (QStringList{"srvA:1", "srvB:1"}));

  // Clearing empties the list and also returns the state to initial, so a screen can tell "not
  // loaded" from "loaded with no libraries".
  provider.clear();
  QVERIFY(provider.libraries().isEmpty());
  QCOMPARE(provider.loadState(), LibrariesProvider::LibrariesLoadState::initial);
}

void TestStateHolders::librariesOfAServerThatComesBack() {
  // Server B fails the library request of a load (marked offline, its libraries missing); once
  // it answers again its libraries come back without anyone asking.
  ServerFarm farm(2);
  farm.fake(0).addLibrary(FakePlexServer::library("1", "Films", "movie"));
  farm.fake(1).addLibrary(FakePlexServer::library("1", "Shows", "show"));
  QCOMPARE(farm.connect(), 2);
  LibrariesProvider provider(farm.env().storage.get());
  provider.setAggregationService(&farm.aggregation());
  // Server B stays reachable but answers 500. One failing server must not fail the whole load, so
  // the libraries of server A still arrive.
  farm.fake(1).answerAll(500);
  wait(provider.loadLibraries());
  // The offline mark can come later than the end of the load, so it is awaited.
  QTRY_VERIFY(!farm.manager().isServerOnline("srvB"));
  QCOMPARE(keysOf(provider.libraries()), QStringList{"srvA:1"});
  farm.fake(1).serve();
  // The probe only brings the server back online. Nothing is called on the provider from here on,
  // so its reload has to start from the status change.
  wait(farm.manager().probeOfflineServers());
  // The reload is not part of the awaited probe, so the list is polled until both servers are in
  // it. The state is polled separately, as it need not change at the same moment.
  QTRY_COMPARE(keysOf(provider.libraries()), (QStringList{"srvA:1", "srvB:1"}));
  QTRY_COMPARE(provider.loadState(), LibrariesProvider::LibrariesLoadState::loaded);
}

void TestStateHolders::hiddenLibraries() {
  AccountTestEnv env;
  wait(env.storage->saveHiddenLibraries({"a:1"}));
  HiddenLibrariesProvider provider(env.storage.get());
  QSignalSpy changed(&provider, &HiddenLibrariesProvider::changed);
  // The provider begins loading when it is constructed: no load is requested here.
  QTRY_VERIFY(provider.isLoaded());
  QCOMPARE(provider.hiddenLibraryKeys(), QStringList{"a:1"});

  // Drops the notification of the first load, so that the counts below start at zero.
  changed.clear();
  wait(provider.hideLibrary("b:2"));
  QCOMPARE(changed.size(), 1);
  QCOMPARE(env.storage->getHiddenLibraries(), (QStringList{"a:1", "b:2"}));
  wait(provider.hideLibrary("b:2"));  // already hidden: nothing stored, no notification
  QCOMPARE(changed.size(), 1);
  // Unhiding "a:1" changes the list and notifies. "zz:9" was never hidden, so its call is silent
  // and the count goes from 1 to 2, not 3.
  wait(provider.unhideLibrary("a:1"));
  wait(provider.unhideLibrary("zz:9"));
  QCOMPARE(changed.size(), 2);
  QCOMPARE(provider.hiddenLibraryKeySet(), QSet<QString>{"b:2"});

  // The storage is changed behind the provider's back. The provider holds its own copy of the
  // keys, so the refresh is needed to pick this up, and it gives the third notification.
  wait(env.storage->clearLibraryPreferences());
  wait(provider.refresh());
  QVERIFY(provider.hiddenLibraryKeys().isEmpty());
  QCOMPARE(changed.size(), 3);

  // A hide before the first load has finished loads first.
  HiddenLibrariesProvider early(env.storage.get());
  // The storage was cleared above, so the load contributes nothing and "c:3" stands alone. If the
  // hide did not wait, a load finishing later could overwrite the key just added.
  wait(early.hideLibrary("c:3"));
  QCOMPARE(early.hiddenLibraryKeys(), QStringList{"c:3"});
}

void TestStateHolders::connectionStartUp() {
  ServerFarm farm(2);
  farm.fake(1).addLibrary(FakePlexServer::library("1", "Films", "movie"));
  MultiServerProvider multi(&farm.manager(), &farm.aggregation());
  LibrariesProvider libraries(farm.env().storage.get());
  int told = 0;

  farm.fake(0).refuse();
  farm.fake(1).refuse();
  // With both servers refusing, the start-up ends normally with a count of 0 and no client. It
  // neither calls the callback nor touches the libraries, so a later attempt can begin afresh.
  ConnectionResult none = wait(ServerConnectionOrchestrator::connectAndInitialize(
      "cid", &libraries, &multi, farm.servers(), [&told] { ++told; }));
  QCOMPARE(none.connectedCount, 0);
  QVERIFY(!none.firstClient);
  QCOMPARE(told, 0);
  QCOMPARE(libraries.loadState(), LibrariesProvider::LibrariesLoadState::initial);

  // Only server B accepts connections again. Server A still refuses, so this attempt covers a
  // partial success.
  QVERIFY(farm.fake(1).start());
  ConnectionResult one = wait(ServerConnectionOrchestrator::connectAndInitialize(
      "cid", &libraries, &multi, farm.servers(), [&told] { ++told; }));
  QCOMPARE(one.connectedCount, 1);
  // The first client is the first that connected, not that of the first server in the list, which
  // still refuses.
  QCOMPARE(one.firstClient, farm.manager().getClient("srvB"));
  QCOMPARE(told, 1);
  // The start-up hands the aggregation service to the library provider and loads the libraries
  // before it returns, so the list can be read without waiting.
  QCOMPARE(libraries.aggregationService(), &farm.aggregation());
  QCOMPARE(keysOf(libraries.libraries()), QStringList{"srvB:1"});
}

void TestStateHolders::lookupsFailWithTheTranslatedText() {
  ServerFarm farm(2);
  MultiServerProvider provider(&farm.manager(), &farm.aggregation());
  MemoryLogOutput::clearLogs();
  PlexLibrary loose = library(QString(), "1");
  // The helper stores an empty text as the server id, which is still a value. Resetting the
  // optional gives a library that really has no server id.
  loose.serverId.reset();
  // The exception is caught by hand because its message is compared as well. The macro used below
  // checks only the type.
  try {
    ProviderExtensions::getClientForLibrary(provider, loose);
    QFAIL("no failure");
  } catch (const NoClientAvailableError& e) {
    QCOMPARE(e.message(), QStringLiteral("No client available"));
  }
  QVERIFY_THROWS_EXCEPTION(NoClientAvailableError, ProviderExtensions::getFirstAvailableClient(provider));
  QVERIFY_THROWS_EXCEPTION(NoClientAvailableError, ProviderExtensions::getClientWithFallback(provider, std::nullopt));
  QCOMPARE(errorLines("No client found for server"), 0);  // these fail without logging
  // Only the lookup of a named server logs an error, and it names the server. The count of one
  // shows that it is logged once per failure.
  QVERIFY_THROWS_EXCEPTION(NoClientAvailableError, ProviderExtensions::getClientForServer(provider, "srvA"));
  QCOMPARE(errorLines("No client found for server srvA"), 1);

  QCOMPARE(farm.connect(), 2);
  // A library without a server id falls back to the first available client, here that of server A.
  // One with a server id gets the client of that very server.
  QCOMPARE(ProviderExtensions::getClientForLibrary(provider, loose), farm.manager().getClient("srvA"));
  QCOMPARE(ProviderExtensions::getClientForLibrary(provider, library("srvB", "1")), farm.manager().getClient("srvB"));
  PlexMetadata item;
  QCOMPARE(ProviderExtensions::getClientForMetadata(provider, item), farm.manager().getClient("srvA"));
  item.serverId = "srvB";
  QCOMPARE(ProviderExtensions::getClientForMetadata(provider, item), farm.manager().getClient("srvB"));
  // The fallback applies only when the id is absent. An id that matches no server fails even with
  // two servers connected, because the item's keys would mean something else on another server.
  item.serverId = "gone";
  QVERIFY_THROWS_EXCEPTION(NoClientAvailableError, ProviderExtensions::getClientForMetadata(provider, item));
}

int runStateHolderTests(int argc, char** argv) {
  TestStateHolders test;
  return test_classes::run(test, argc, argv);
}

#include "test_state_holders.moc"
