// The drift figure: a host and two guests whose clocks differ by up to 3 s, through a relay that
// holds every message back 0-150 ms, play an hour on the test clock with seeks, pauses and a
// rate change; whenever a guest has taken a position report, it must be within 2 s of the
// host. Prints the worst drift seen. The randomness is seeded, so every run is the same.
#include "watch_together_peers.h"

#include <QSignalSpy>
#include "utils/app_logger.h"

#include <random>

using namespace std::chrono_literals;
using testing_support::FakeRelayServer;
using testing_support::ManualClock;

class TestDriftSimulation : public QObject {
  Q_OBJECT
 private slots:
  void anHourStaysWithinTwoSeconds();
};

void TestDriftSimulation::anHourStaysWithinTwoSeconds() {
  setLoggerLevel(false);
  std::mt19937 random(20261215);
  ManualClock clock(1'700'000'000'000);
  FakeRelayServer relay;
  QVERIFY(relay.start());
  relay.clock = &clock;
  relay.forwardDelay = [&random] { return qint64(std::uniform_int_distribution<int>(0, 150)(random)); };

  auto host = makePeer(relay, clock, 0);
  auto g1 = makePeer(relay, clock, -3000);
  auto g2 = makePeer(relay, clock, 1700);
  TestPeer* guests[] = {g1.get(), g2.get()};

  int received = 0;
  const auto count = [&](TestPeer& peer) {
    QObject::connect(peer.holder->peerService(), &WatchTogetherPeerService::onMessageReceived, &relay,
                     [&received](const SyncMessage&, const QString&) { ++received; });
  };
  // Lets every frame written so far reach its reader: the relay's deliveries all read, and the
  // number of frames the relay has got unchanged over a few turns of the loop.
  const auto settle = [&] {
    qsizetype seen = -1;
    int still = 0;
    for (int turn = 0; turn < 10000 && still < 3; ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      const bool quiet = received == relay.deliveredMessages() && relay.frames().size() == seen;
      still = quiet ? still + 1 : 0;
      seen = relay.frames().size();
    }
  };

  const QString code = wait(host->holder->createSession(ControlMode::hostOnly));
  count(*host);
  for (TestPeer* g : guests) {
    wait(g->holder->joinSession(code));
    count(*g);
  }
  // The joins travel with the relay's delay too, which passes only on the test clock.
  for (int i = 0; i < 40 && host->holder->participantCount() < 3; ++i) {
    clock.advance(50ms);
    settle();
  }
  QCOMPARE(host->holder->participantCount(), 3);
  for (TestPeer* p : {host.get(), g1.get(), g2.get()}) p->attach();
  for (TestPeer* p : {host.get(), g1.get(), g2.get()}) p->player->setBuffering(false);
  settle();
  for (int i = 0; i < 20; ++i) {
    clock.advance(50ms);
    settle();
  }
  QVERIFY(host->engine()->isAllReady());

  // Drift is judged when a guest has just handled a position report, unless the host acted
  // since that report may have been sent (the command itself is still on its way).
  qint64 lastActionAt = 0;
  qint64 worst = 0;
  int samples = 0;
  for (TestPeer* g : guests) {
    QObject::connect(g->holder->peerService(), &WatchTogetherPeerService::onMessageReceived, &relay,
                     [&, g](const SyncMessage& message, const QString&) {
                       if (message.type != SyncMessageType::positionSync) return;
                       if (clock.nowMs() - lastActionAt < 400) return;
                       const qint64 drift = std::abs(g->player->positionMs() - host->player->positionMs());
                       worst = std::max(worst, drift);
                       ++samples;
                     });
  }

  const auto act = [&](auto&& action) {
    action();
    lastActionAt = clock.nowMs();
  };
  act([&] { host->player->userPlay(); });
  std::uniform_int_distribution<int> actionGap(120'000, 420'000), seekTarget(0, 7'200'000), pauseLength(5'000, 60'000);
  qint64 nextAction = clock.nowMs() + actionGap(random);
  std::optional<qint64> resumeAt;
  bool rateChanged = false, rateRestored = false;
  const qint64 start = clock.nowMs(), end = start + 3'600'000;
  int seeks = 0, pauses = 0;
  while (clock.nowMs() < end) {
    clock.advance(50ms);
    settle();
    const qint64 now = clock.nowMs();
    if (resumeAt && now >= *resumeAt) {
      act([&] { host->player->userPlay(); });
      resumeAt.reset();
    } else if (!rateChanged && now - start >= 1'800'000) {
      act([&] { host->player->userRate(1.25); });
      rateChanged = true;
    } else if (!rateRestored && now - start >= 2'700'000) {
      act([&] { host->player->userRate(1.0); });
      rateRestored = true;
    } else if (!resumeAt && now >= nextAction) {
      if (random() % 2) {
        const qint64 target = seekTarget(random);
        act([&] {
          wait(host->player->seek(std::chrono::milliseconds(target)));
          host->holder->onLocalSeek(target);
        });
        ++seeks;
      } else {
        act([&] { host->player->userPause(); });
        resumeAt = now + pauseLength(random);
        ++pauses;
      }
      nextAction = now + actionGap(random);
    }
  }
  qInfo().noquote() << QStringLiteral("Worst guest drift after a position report: %1 ms (%2 reports, %3 seeks, "
                                      "%4 pauses, one rate change; target 2000 ms)")
                           .arg(worst)
                           .arg(samples)
                           .arg(seeks)
                           .arg(pauses);
  QVERIFY(samples > 2000);
  QVERIFY(seeks > 0 && pauses > 0);
  QVERIFY2(worst <= 2000, qPrintable(QString::number(worst)));
  for (TestPeer* g : guests) QVERIFY(std::abs(*g->engine()->clockOffset() + (g == g1.get() ? -3000 : 1700)) <= 300);
}

QTEST_GUILESS_MAIN(TestDriftSimulation)
#include "test_drift_simulation.moc"
