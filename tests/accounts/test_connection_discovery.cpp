// Discovery of a server's addresses against loopback fakes: the candidate order, the
// address filter, the saved address, the race, the HTTPS upgrade through the alias host,
// the latency sweep that finds a better address later, and plain HTTP kept to the local
// network.
#include <QTest>

#include "discovery_fixture.h"
#include "services/plex_client.h"
#include "test_tls.h"
#include "utils/app_logger.h"
#include "test_classes.h"

using namespace discovery_fixture;
using testing_support::AliasResolver;
using testing_support::FakePlexServer;
using testing_support::TestTls;

// Checks how a PlexServer turns its connections into an ordered list of URLs, and how the stream
// from findBestWorkingConnection picks among them when real requests are made. The ordering tests
// are table driven and need no network; the others start loopback fakes, build a server from their
// ports and read the stream. A stream can deliver more than once: a first address that works, then
// a better one if the latency sweep finds it, then an empty result that marks the end. The HTTPS
// cases depend on the resolver and test authority set up once in initTestCase.
class TestConnectionDiscovery : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();

  // Qt Test pairs this with candidateOrder by its _data suffix and runs candidateOrder once for
  // each row. An empty "first" means that no URL is to head the list.
  void candidateOrder_data();
  void candidateOrder();
  void localWinsOverAFasterRemoteAndComesSecond();
  void savedAddressIsUpgradedThroughTheAliasHost();
  void relayOnlyServerConnects();
  void nothingAnswersEndsEmpty();
  void cancelledStreamDeliversNothingMore();
  void tokenNeverTravelsInTheClearToARemoteAddress();

 private:
  // A member, so that the resolver started in initTestCase outlives every test function that
  // connects through the alias host.
  AliasResolver resolver_;
};

void TestConnectionDiscovery::initTestCase() {
  // When initTestCase fails, Qt Test skips the other test functions, so a broken TLS setup shows
  // up here once and not as a failure in each HTTPS test.
  QVERIFY(prepareTls(resolver_));
}

void TestConnectionDiscovery::candidateOrder_data() {
  QTest::addColumn<QList<PlexConnection>>("connections");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QStringList>("expected");
  const PlexConnection localAlias =
      connection("https", "192.168.1.10", 32400, "https://192-168-1-10.h.plex.direct:32400", true);
  PlexConnection localTwin = localAlias;
  localTwin.protocol = "http";
  localTwin.uri = "http://192-168-1-10.h.plex.direct:32400";
  QTest::newRow("local alias: uri, then its IP form, then its twin")
      << QList<PlexConnection>{localAlias, localTwin} << QString()
      << QStringList{"https://192-168-1-10.h.plex.direct:32400", "http://192.168.1.10:32400",
                     "http://192-168-1-10.h.plex.direct:32400"};
  QTest::newRow("buckets: https local, remote, relay, then plain local")
      << QList<PlexConnection>{connection("https", "10.0.0.9", 443, "https://relay.h.plex.direct:443", false, true),
                               connection("http", "192.168.1.2", 32400, "http://192.168.1.2:32400", true),
                               connection("https", "203.0.113.5", 32400, "https://203-0-113-5.h.plex.direct:32400", false),
                               localAlias}
      << QString()
      << QStringList{"https://192-168-1-10.h.plex.direct:32400", "https://203-0-113-5.h.plex.direct:32400",
                     "https://relay.h.plex.direct:443", "http://192.168.1.2:32400", "http://192.168.1.10:32400"};
  QTest::newRow("unreachable addresses are skipped")
      << QList<PlexConnection>{connection("http", "172.20.0.2", 1, "http://172.20.0.2:1", true),
                               connection("http", "172.16.0.2", 2, "http://172.16.0.2:2", true),
                               connection("http", "172.32.0.1", 3, "http://172.32.0.1:3", true),
                               connection("http", "fe80--1", 4, "http://[fe80::1]:4", true),
                               connection("http", "::", 5, "http://[::]:5", true),
                               connection("http", "0000:0000:0000:0000:0000:0000:0000:0000", 6, "http://[::]:6", true),
                               connection("http", "0:0:0:0:0:0:0:0", 7, "http://[::]:7", true)}
      << QString() << QStringList{"http://172.16.0.2:2", "http://172.32.0.1:3"};
  QTest::newRow("one URL through two connections is listed once, in its first bucket")
      << QList<PlexConnection>{connection("http", "192.168.1.2", 1, "http://192.168.1.2:1", true),
                               connection("http", "192.168.1.2", 1, "http://192.168.1.2:1", false, true)}
      << QString() << QStringList{"http://192.168.1.2:1"};
  QTest::newRow("plain HTTP is kept to the local network")
      << QList<PlexConnection>{connection("http", "203.0.113.5", 32400, "http://203.0.113.5:32400", false),
                               connection("http", "10.0.0.9", 80, "http://relay.example:80", false, true),
                               connection("https", "203.0.113.6", 32400, "https://203-0-113-6.h.plex.direct:32400", false)}
      << QString() << QStringList{"https://203-0-113-6.h.plex.direct:32400"};
  // This first URL is also the IP form derived from localAlias. It moves to the head and does not
  // appear again in its own bucket.
  QTest::newRow("the first URL heads the list once")
      << QList<PlexConnection>{localAlias} << "http://192.168.1.10:32400"
      << QStringList{"http://192.168.1.10:32400", "https://192-168-1-10.h.plex.direct:32400"};
  QTest::newRow("a remote plain-HTTP first URL is dropped")
      << QList<PlexConnection>{localAlias} << "http://203.0.113.5:32400"
      << QStringList{"https://192-168-1-10.h.plex.direct:32400", "http://192.168.1.10:32400"};
}

void TestConnectionDiscovery::candidateOrder() {
  QFETCH(QList<PlexConnection>, connections);
  QFETCH(QString, first);
  QFETCH(QStringList, expected);
  QCOMPARE(server("s", connections).prioritizedEndpointUrls(first), expected);
}

void TestConnectionDiscovery::localWinsOverAFasterRemoteAndComesSecond() {
  FakePlexServer local{discovery_fixture::kServerToken};
  QVERIFY(local.start());
  // Holding the local answer makes the remote one win the race however fast the machine is.
  local.http().hold();
  const auto remote = tlsServer();
  QVERIFY(remote);
  // The remote address answers first and is delivered at once; the sweep then prefers the
  // local address although it is slower.
  const PlexServer s = server("s", {localHttp(local.port()), remoteHttps(remote->port())});
  auto stream = s.findBestWorkingConnection(QStringLiteral("client"), std::nullopt, TestTls::aliasDomain());
  const auto first = wait(stream.next());
  QVERIFY(first);
  QCOMPARE(first->uri, aliasUrl(remote->port()));
  // The local address was asked too, so it lost the race and was not merely left out of it.
  QVERIFY(!local.requests().isEmpty());
  local.http().release();
  // drain takes the stream by value, so the copy has to go on from where the original stood: only
  // the local address is still to come.
  QCOMPARE(drain(stream), QStringList{local.baseUrl()});
  QVERIFY(!remote->requests().isEmpty());
  for (const auto& request : remote->requests()) {
    QVERIFY(request.secure);
    QCOMPARE(request.header("X-Plex-Token"), QByteArray("server-token"));
    QCOMPARE(request.header("X-Plex-Client-Identifier"), QByteArray("client"));
  }
}

void TestConnectionDiscovery::savedAddressIsUpgradedThroughTheAliasHost() {
  const auto fake = tlsServer();
  QVERIFY(fake);
  // The connection names the HTTPS alias, while the saved URL passed below is the plain form of
  // the same address and port. That match is what lets the saved URL count as one of this server's
  // own.
  PlexConnection https = connection("https", "127.0.0.1", fake->port(), aliasUrl(fake->port()), true);
  PlexConnection twin = https;
  twin.protocol = "http";
  twin.uri = QStringLiteral("http://%1:%2").arg(TestTls::aliasHost()).arg(fake->port());
  const PlexServer s = server("s", {https, twin});
  // The saved plain address answers and wins without a race; the alias then answers over
  // HTTPS and replaces it.
  auto stream = s.findBestWorkingConnection(QStringLiteral("client"), fake->baseUrl(), TestTls::aliasDomain());
  const auto first = wait(stream.next());
  QVERIFY(first);
  QCOMPARE(first->uri, aliasUrl(fake->port()));
  QCOMPARE(first->protocol, QStringLiteral("https"));
  QVERIFY(first->local);
  // Counted before the stream is drained, so that requests of the later sweep stay out of it.
  QCOMPARE(fake->requests().size(), 2);  // the saved address, then the upgrade
  QVERIFY(!fake->requests()[0].secure);
  QVERIFY(fake->requests()[1].secure);
  // The sweep confirms the alias: nothing more.
  QCOMPARE(drain(stream), QStringList());
}

void TestConnectionDiscovery::relayOnlyServerConnects() {
  const auto near = tlsServer();
  const auto far = tlsServer();
  QVERIFY(near && far);
  // The servers answer on the test's own thread: the gap must stand above a busy machine's jitter.
  far->http().setDelay(std::chrono::milliseconds(testing_support::scaledWaitMs(300)));
  const PlexServer s = server("s", {remoteHttps(far->port(), true), remoteHttps(near->port(), true)});
  // The slow relay is listed first, so list order alone would pick the wrong one. Only the last
  // address is checked, because whether another is delivered before it is left open.
  const QStringList uris = drain(s.findBestWorkingConnection(std::nullopt, std::nullopt, TestTls::aliasDomain()));
  QVERIFY(!uris.isEmpty());
  QCOMPARE(uris.last(), aliasUrl(near->port()));  // the sweep picks by latency
}

void TestConnectionDiscovery::nothingAnswersEndsEmpty() {
  FakePlexServer a{discovery_fixture::kServerToken};
  FakePlexServer b{discovery_fixture::kServerToken};
  QVERIFY(a.start() && b.start());
  a.refuse();
  b.answerAll(500);
  QCOMPARE(drain(server("s", {localHttp(a.port()), localHttp(b.port())})
                     .findBestWorkingConnection(std::nullopt, std::nullopt, TestTls::aliasDomain())),
           QStringList());
  // A server without connections ends the stream at once as well, with no first result.
  QCOMPARE(drain(server("s", {}).findBestWorkingConnection(std::nullopt, std::nullopt)), QStringList());
  // A saved address that belongs to no connection is not probed: the race runs at once.
  b.serve();
  b.clearRequests();
  QCOMPARE(drain(server("s", {localHttp(b.port())})
                     .findBestWorkingConnection(std::nullopt, QStringLiteral("http://127.0.0.1:1"))),
           QStringList{b.baseUrl()});
}

void TestConnectionDiscovery::cancelledStreamDeliversNothingMore() {
  FakePlexServer local{discovery_fixture::kServerToken};
  QVERIFY(local.start());
  local.http().setDelay(std::chrono::milliseconds(100));
  const auto remote = tlsServer();
  QVERIFY(remote);
  // Left alone, this pair would go on to deliver the local address after the remote one, as in
  // localWinsOverAFasterRemoteAndComesSecond. The cancel has to suppress that second delivery.
  auto stream = server("s", {localHttp(local.port()), remoteHttps(remote->port())})
                    .findBestWorkingConnection(std::nullopt, std::nullopt, TestTls::aliasDomain());
  QVERIFY(wait(stream.next()));
  stream.cancel();
  QVERIFY(!wait(stream.next()));
}

void TestConnectionDiscovery::tokenNeverTravelsInTheClearToARemoteAddress() {
  FakePlexServer plain{discovery_fixture::kServerToken};
  QVERIFY(plain.start());
  // Both connections point at loopback but are flagged as not local, one as a relay. The fake is
  // running and would answer, so an empty stream means that it was never asked.
  const PlexServer s = server("Attic", {connection("http", "127.0.0.1", plain.port(), plain.baseUrl(), false),
                                        connection("http", "127.0.0.1", plain.port(), plain.baseUrl(), false, true)});
  // Warnings left by earlier tests would otherwise enter the count below.
  MemoryLogOutput::clearLogs();
  QCOMPARE(drain(s.findBestWorkingConnection(std::nullopt, plain.baseUrl(), TestTls::aliasDomain())), QStringList());
  QVERIFY(plain.requests().isEmpty());
  // One clear warning names the server, without its address.
  QList<LogEntry> warnings;
  for (const LogEntry& entry : MemoryLogOutput::getLogs())
    if (entry.level == LogLevel::warning) warnings << entry;
  // Two refused connections and a refused saved address still give a single warning, not one each.
  QCOMPARE(warnings.size(), 1);
  QVERIFY2(warnings[0].message.contains(QStringLiteral("\"Server Attic\"")), qPrintable(warnings[0].message));
  QVERIFY(warnings[0].message.contains(QStringLiteral("plain HTTP")));
  // The port is unique to this address, so its absence stands for the address being left out of
  // the message.
  QVERIFY(!warnings[0].message.contains(QString::number(plain.port())));
  QVERIFY(!warnings[0].error);
  QVERIFY(s.prioritizedEndpointUrls(plain.baseUrl()).isEmpty());
}

int runConnectionDiscoveryTests(int argc, char** argv) {
  TestConnectionDiscovery test;
  return test_classes::run(test, argc, argv);
}

#include "test_connection_discovery.moc"
