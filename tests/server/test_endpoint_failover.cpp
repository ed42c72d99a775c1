// Endpoint failover: the manager's list, cursor and generation, and the interceptor moving a
// client between fake servers and sending the failed request once more.
#include <QTest>

#include <qcoro/qcorosignal.h>

#include "fake_plex_server.h"
#include "server_test_util.h"
#include "services/endpoint_failover_interceptor.h"
#include "services/endpoint_failover_manager.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using namespace std::chrono_literals;

namespace {

// Holds a switch open until the test lets it go on.
class Gate : public QObject {
  Q_OBJECT
 signals:
  // Emitted by the test itself, after the switch has begun: onSwitch() waits for it with qCoro,
  // and an earlier emission is not remembered.
  void opened();
};

// A client with failover over the given endpoints; the switch moves the base URL.
struct FailoverRig {
  // The manager is built before the body runs and throws for a list without a usable entry, so
  // first() is not reached on an empty list. Base URL and cursor 0 agree as long as the first
  // entry is not empty.
  explicit FailoverRig(const QStringList& endpoints) : manager(endpoints) {
    http.setBaseUrl(endpoints.first());
    // The interceptor holds raw pointers to http and manager, and the lambda captures this. The
    // rig therefore must not be copied or moved, and has to outlive the requests sent through it.
    interceptor = std::make_shared<EndpointFailoverInterceptor>(&http, &manager, [this](const QString& url) {
      return onSwitch(url);
    });
    http.addInterceptor(interceptor);
  }

  // Takes the URL by value: a coroutine copies its parameters into its frame, so the string is
  // still there after the wait on the gate, when the lambda's reference may have gone.
  QCoro::Task<> onSwitch(QString url) {
    // Recorded before the wait, so a test can see that a switch has begun while the base URL is
    // still the old one.
    switches << url;
    if (gate) co_await qCoro(gate, &Gate::opened);
    http.setBaseUrl(url);
  }

  PlexHttpClient http;
  EndpointFailoverManager manager;
  std::shared_ptr<EndpointFailoverInterceptor> interceptor;
  QStringList switches;
  Gate* gate = nullptr;
};

}  // namespace

class EndpointFailoverTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and each data row, so request counts start from
  // nothing and a refusing or stalled server does not carry over.
  void init() {
    for (auto& server : servers_) {
      server = std::make_unique<FakePlexServer>();
      server->acceptAnyToken();  // the transport under test sends no token of its own
      QVERIFY(server->start());
    }
  }
  void cleanup() {
    for (auto& server : servers_) server.reset();
  }

  // --- The manager

  void listKeepsUsableEntriesOnce() {
    // Four entries become two: the empty one and the repeated one are dropped, and the rest keep
    // their order.
    EndpointFailoverManager manager({"", "http://a", "http://a", "http://b"});
    QCOMPARE(manager.endpoints(), QStringList({"http://a", "http://b"}));
    QCOMPARE(manager.cursor(), 0);
    QCOMPARE(manager.failoverGeneration(), 0);

    for (const QStringList& unusable : {QStringList{""}, QStringList{}}) {
      try {
        EndpointFailoverManager refused(unusable);
        QFAIL("an unusable list was accepted");
      } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("At least one endpoint is required"));
      }
    }
    // A refused reset keeps the old list.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, manager.reset({""}, "http://a"));
    QCOMPARE(manager.endpoints(), QStringList({"http://a", "http://b"}));
    QCOMPARE(manager.failoverGeneration(), 0);
  }

  void cursorAndGeneration() {
    EndpointFailoverManager manager({"http://a", "http://b", "http://c"});
    manager.resetToFirst();  // already first: nothing moves
    QCOMPARE(manager.failoverGeneration(), 0);
    // Each real move adds one to the generation, whatever its direction: two steps forward make 2,
    // the failed third step leaves it there, and the return to the first makes 3.
    QCOMPARE(manager.moveToNext(), std::optional<QString>("http://b"));
    QCOMPARE(manager.moveToNext(), std::optional<QString>("http://c"));
    QCOMPARE(manager.failoverGeneration(), 2);
    QVERIFY(!manager.hasFallback());
    QCOMPARE(manager.moveToNext(), std::nullopt);  // the last one: nothing changes
    QCOMPARE(manager.cursor(), 2);
    QCOMPARE(manager.failoverGeneration(), 2);
    manager.resetToFirst();
    QCOMPARE(manager.current(), QStringLiteral("http://a"));
    QCOMPARE(manager.failoverGeneration(), 3);

    // reset() places the cursor on the endpoint named in its second argument, here index 1 of the
    // new list, or on 0 when the list lacks it. The generation counts on from 3 to 4 and 5 and
    // does not start over.
    manager.reset({"http://x", "http://c", "http://y"}, "http://c");
    QCOMPARE(manager.cursor(), 1);
    QCOMPARE(manager.failoverGeneration(), 4);
    manager.reset({"http://x", "http://y"}, "http://not-there");
    QCOMPARE(manager.cursor(), 0);
    QCOMPARE(manager.failoverGeneration(), 5);
  }

  // --- The interceptor

  void singleEndpointPassesOn() {
    servers_[0]->refuse();
    FailoverRig rig({url(0)});
    const auto outcome = settle(rig.http.send(get("/identity")));
    QCOMPARE(outcome.failureKind(), std::optional(PlexHttpFailureKind::connectionError));
    QCOMPARE(rig.manager.cursor(), 0);
    QVERIFY(rig.switches.isEmpty());
  }

  void switchesAndSendsOnceMore_data() {
    QTest::addColumn<bool>("stall");
    QTest::newRow("connection error") << false;
    QTest::newRow("receive time-out") << true;
  }
  void switchesAndSendsOnceMore() {
    QFETCH(bool, stall);
    if (stall)
      servers_[0]->stall();
    else
      servers_[0]->refuse();
    FailoverRig rig({url(0), url(1), url(2)});
    const auto outcome = settle(rig.http.send(get("/identity", 300ms)));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failureText()));
    QCOMPARE(outcome.value->statusCode, 200);
    QCOMPARE(rig.switches, QStringList{url(1)});
    QCOMPARE(rig.http.baseUrl(), url(1));
    QCOMPARE(rig.manager.failoverGeneration(), 1);
    QCOMPARE(servers_[1]->requestsTo("/identity").size(), 1);
    // A stalled server has taken in the request and just does not answer, so it counts one; a
    // refused connection leaves nothing to count.
    QCOMPARE(servers_[0]->requestsTo("/identity").size(), stall ? 1 : 0);
    QVERIFY(servers_[2]->requests().isEmpty());
  }

  void failedRetryReachesTheCaller() {
    servers_[0]->refuse();
    servers_[1]->refuse();
    FailoverRig rig({url(0), url(1), url(2)});
    const auto outcome = settle(rig.http.send(get("/identity")));
    QCOMPARE(outcome.failureKind(), std::optional(PlexHttpFailureKind::connectionError));
    QCOMPARE(rig.switches, QStringList{url(1)});
    QCOMPARE(rig.manager.cursor(), 1);
    QVERIFY(servers_[2]->requests().isEmpty());
  }

  void staleRequestDoesNotMoveOn() {
    servers_[0]->stall();
    FailoverRig rig({url(0), url(1), url(2)});
    // Both requests leave for A at generation 0. The fast one times out after 100 ms and moves the
    // cursor to B; when the slow one gives up at 800 ms the generation is already 1, so its
    // failure says nothing about B.
    auto slow = start(rig.http.send(get("/library/sections", 800ms)));
    auto fast = start(rig.http.send(get("/identity", 100ms)));
    QTRY_VERIFY(fast->done);
    QVERIFY2(fast->ok(), qPrintable(fast->failureText()));
    QCOMPARE(rig.manager.cursor(), 1);
    // The slow one was sent before the switch; its time-out passes on without a move to C.
    QTRY_VERIFY(slow->done);
    QCOMPARE(slow->failureKind(), std::optional(PlexHttpFailureKind::receiveTimeout));
    QCOMPARE(rig.manager.cursor(), 1);
    QCOMPARE(rig.switches, QStringList{url(1)});
    QVERIFY(servers_[2]->requests().isEmpty());
  }

  // After the list wrapped around, the client goes back to the first endpoint.
  void wrapAroundReturnsToTheFirst() {
    servers_[0]->refuse();
    FailoverRig rig({url(0), url(1)});
    QVERIFY(settle(rig.http.send(get("/identity"))).ok());
    QCOMPARE(rig.http.baseUrl(), url(1));

    servers_[1]->refuse();
    // A comes back and has to listen on its old address, since the manager's list was made from
    // it. With B the last entry, the switch can then go back to index 0.
    QVERIFY(servers_[0]->start());
    const auto outcome = settle(rig.http.send(get("/library/sections")));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failureText()));
    QCOMPARE(rig.switches, QStringList({url(1), url(0)}));
    QCOMPARE(rig.http.baseUrl(), url(0));
    QCOMPARE(rig.manager.cursor(), 0);
    QCOMPARE(servers_[0]->requestsTo("/library/sections").size(), 1);
  }

  void noFailoverWithoutAConnectionFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("503") << 503 << false;
    QTest::newRow("500") << 500 << false;
    QTest::newRow("404 is an answer") << 404 << false;
    QTest::newRow("cancelled") << 0 << true;
  }
  void noFailoverWithoutAConnectionFailure() {
    QFETCH(int, status);
    QFETCH(bool, cancel);
    FailoverRig rig({url(0), url(1)});
    PlexCancelToken token;
    PlexHttpRequest request = get("/identity");
    if (cancel) {
      servers_[0]->stall();
      request.cancelToken = &token;
    } else {
      servers_[0]->answerAll(status);
    }
    auto pending = start(rig.http.send(request));
    if (cancel) {
      // Waits until the server has the request, so that the cancel hits one in flight and not one
      // still to be sent.
      QTRY_COMPARE(servers_[0]->requests().size(), 1);
      token.cancel();
    }
    QTRY_VERIFY(pending->done);
    if (status == 404) {
      QVERIFY(pending->ok());
      QCOMPARE(pending->value->statusCode, 404);
    } else {
      QCOMPARE(pending->failureKind(),
               std::optional(cancel ? PlexHttpFailureKind::cancel : PlexHttpFailureKind::badResponse));
    }
    QVERIFY(rig.switches.isEmpty());
    QCOMPARE(rig.manager.cursor(), 0);
    QVERIFY(servers_[1]->requests().isEmpty());
  }

  // While a switch and its retry run, other failures of the client pass on.
  void oneSwitchAtATime() {
    servers_[0]->refuse();
    FailoverRig rig({url(0), url(1), url(2)});
    Gate gate;
    rig.gate = &gate;
    auto first = start(rig.http.send(get("/identity")));
    // The first request is now held at the gate with the base URL still on A. The second request
    // therefore meets the same refusal, and passes it on because the interceptor is busy.
    QTRY_COMPARE(rig.switches.size(), 1);
    QVERIFY(rig.interceptor->isBusy());

    const auto second = settle(rig.http.send(get("/library/sections")));
    QCOMPARE(second.failureKind(), std::optional(PlexHttpFailureKind::connectionError));
    QCOMPARE(rig.switches.size(), 1);

    emit gate.opened();
    QTRY_VERIFY(first->done);
    QVERIFY2(first->ok(), qPrintable(first->failureText()));
    QVERIFY(!rig.interceptor->isBusy());
    QCOMPARE(rig.manager.cursor(), 1);
    QVERIFY(servers_[2]->requests().isEmpty());
  }

 private:
  // Read also after refuse(), so baseUrl() has to keep giving the address of a server that no
  // longer listens.
  QString url(int index) const { return servers_[index]->baseUrl(); }

  std::unique_ptr<FakePlexServer> servers_[3];
};

int runEndpointFailoverTests(int argc, char** argv) {
  EndpointFailoverTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_endpoint_failover.moc"
