// Three peers in one process through a loopback relay: create and join, the messages they
// exchange, playback held until every player is ready, control in both modes, the clock
// offset and drift correction, reconnects, the set-up time-out, and hostile peers.
#include "watch_together_peers.h"

#include "log_test_util.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using testing_support::FakeRelayServer;
using testing_support::ManualClock;

namespace {
Participant byId(const QString& id) { return Participant{id, {}, false, {}, false}; }
}  // namespace

class TestWatchTogetherSession : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void createAndJoin();
  void playbackWaitsForEveryPlayer();
  void playReachingAGuestStillLoading();
  void sustainedBufferingPausesTheOthers();
  void hostOnlyControl();
  void anyoneControl();
  void theFirstToReachTheEndStopsNobody();
  void clockOffsetAndDriftCorrection();
  void mediaSwitchesAndTheHostLeaving();
  void reconnectFailureBecomesTheSessionError();
  void aDroppedSocketKeepsTheSession_data();
  void aDroppedSocketKeepsTheSession();
  void hostGoneForGoodEndsTheGuestsSession();
  void joinTimesOutAfterTenSeconds();
  void hostilePeersChangeNothing();

 private:
  // Host plus two guests, joined in that order; each guest knows the host.
  QString startSession(ControlMode mode);
  // Every player attached, loaded and, when `play`, playing together.
  void allLoaded(bool play);
  static int countType(const QList<nlohmann::json>& payloads, const char* type) {
    int n = 0;
    for (const auto& p : payloads) n += p.value("t", "") == type;
    return n;
  }
  // Both ways flushed: what `from` wrote before this has been handled by `to`, and what `to`
  // wrote before its answer has been read by `from`. A ping from `from` marked with a time no
  // peer's own ping carries (so no clock measure takes it), and `to`'s pong read back.
  void roundTrip(TestPeer& from, TestPeer& to) {
    constexpr qint64 kMark = 1;
    WatchTogetherPeerService* service = from.holder->peerService();
    QSignalSpy got(service, &WatchTogetherPeerService::onMessageReceived);
    SyncMessage ping = SyncMessage::ping(from.id(), from.clock.get());
    ping.pingTimestamp = kMark;
    service->sendTo(to.id(), ping);
    const auto answered = [&] {
      for (const auto& args : got) {
        const auto message = args.at(0).value<SyncMessage>();
        if (message.type == SyncMessageType::pong && message.pingTimestamp == kMark) return true;
      }
      return false;
    };
    while (!answered()) QVERIFY2(got.wait(testing_support::scaledWaitMs(5000)), "the round trip was not answered");
  }

  std::unique_ptr<FakeRelayServer> relay_;
  std::unique_ptr<ManualClock> clock_;
  std::unique_ptr<TestPeer> host_, g1_, g2_;
};

void TestWatchTogetherSession::init() {
  MemoryLogOutput::clearLogs();
  relay_ = std::make_unique<FakeRelayServer>();
  QVERIFY(relay_->start());
  clock_ = std::make_unique<ManualClock>(1'700'000'000'000);
  host_ = makePeer(*relay_, *clock_);
  g1_ = makePeer(*relay_, *clock_);
  g2_ = makePeer(*relay_, *clock_);
}

void TestWatchTogetherSession::cleanup() {
  for (auto* peer : {&g2_, &g1_, &host_})
    if (*peer) (*peer)->holder.reset();
  host_.reset();
  g1_.reset();
  g2_.reset();
  relay_.reset();
  clock_.reset();
}

QString TestWatchTogetherSession::startSession(ControlMode mode) {
  const QString code = wait(host_->holder->createSession(mode));
  wait(g1_->holder->joinSession(code));
  (void)QTest::qWaitFor([&] { return g1_->holder->participantCount() == 2; }, testing_support::scaledWaitMs(5000));
  wait(g2_->holder->joinSession(code));
  const auto settled = [&] {
    return host_->holder->participantCount() == 3 && g1_->holder->participantCount() == 3 &&
           g2_->holder->participantCount() == 2;
  };
  if (!QTest::qWaitFor(settled, testing_support::scaledWaitMs(5000))) qWarning("the session did not settle");
  return code;
}

void TestWatchTogetherSession::allLoaded(bool play) {
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) peer->attach();
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) peer->player->setBuffering(false);
  QTRY_VERIFY(host_->engine()->isAllReady());
  if (!play) return;
  host_->player->userPlay();
  QTRY_VERIFY(g1_->player->state().playing && g2_->player->state().playing);
}

void TestWatchTogetherSession::createAndJoin() {
  QCOMPARE(host_->holder->displayName(), QStringLiteral("User"));
  QVERIFY(host_->holder->canControl());
  const QString code = startSession(ControlMode::hostOnly);
  const auto* session = &*g1_->holder->session();
  QCOMPARE(session->state, SessionState::connected);
  QCOMPARE(session->role, SessionRole::guest);
  QCOMPARE(session->hostPeerId, std::optional<QString>(QStringLiteral("wt-") + code));
  QCOMPARE(host_->holder->session()->hostPeerId, std::optional<QString>(QStringLiteral("wt-") + code));
  QVERIFY(QRegularExpression(QStringLiteral("^(Happy|Sleepy|Sunny|Cozy|Chill|Swift|Brave|Calm|Jolly|Lucky) "
                                            "(Panda|Koala|Fox|Owl|Cat|Dog|Bear|Bunny|Duck|Penguin)$"))
              .match(g1_->holder->displayName())
              .hasMatch());
  // The host knows everyone; a guest knows the host and those who came after it.
  const auto hostList = host_->holder->participants();
  QCOMPARE(hostList.at(0).peerId, host_->id());
  QVERIFY(hostList.at(0).isHost);
  QVERIFY(hostList.contains(byId(g1_->id())) && hostList.contains(byId(g2_->id())));
  QVERIFY(g1_->holder->participants().contains(byId(g2_->id())));
  QVERIFY(!g2_->holder->participants().contains(byId(g1_->id())));
  const auto g2Host = g2_->holder->participants().at(1);
  QCOMPARE(g2Host.peerId, host_->id());
  QCOMPARE(g2Host.displayName, host_->holder->displayName());
  QVERIFY(g2Host.isHost);
  QVERIFY(!g1_->holder->canControl());
  QVERIFY(host_->holder->canControl());

  // The guest's join as it went through the relay, keys in order.
  QVERIFY(relay_->payloadTextsTo(host_->id())
              .contains(QStringLiteral(R"({"t":"join","ts":1700000000000,"pid":"%1","name":"%2","host":false})")
                            .arg(g1_->id(), g1_->holder->displayName())));
}

void TestWatchTogetherSession::playbackWaitsForEveryPlayer() {
  startSession(ControlMode::hostOnly);
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) peer->attach();
  host_->player->setBuffering(false);
  host_->player->userSeek(30'000);
  host_->player->userPlay();
  // Paused again at once: the guests' players are still loading.
  QVERIFY(!host_->player->state().playing);
  QCOMPARE(host_->player->pauses, 1);
  QTRY_VERIFY(countType(relay_->payloadsTo(g1_->id()), "play") >= 1);
  QVERIFY(relay_->payloadTextsTo(g1_->id())
              .contains(QStringLiteral(R"({"t":"play","ts":1700000000000,"pos":30000,"pid":"%1"})").arg(host_->id())));
  g1_->player->setBuffering(false);
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Peer %1 player ready: true").arg(g1_->id())));
  roundTrip(*g1_, *host_);
  QVERIFY(!host_->player->state().playing);  // g2 still loading
  g2_->player->setBuffering(false);
  QTRY_VERIFY(host_->player->state().playing);
  QCOMPARE(host_->player->positionMs(), 30'000);
  QTRY_VERIFY(g1_->player->state().playing && g2_->player->state().playing);
  QCOMPARE(g2_->player->positionMs(), 30'000);
}

void TestWatchTogetherSession::playReachingAGuestStillLoading() {
  startSession(ControlMode::hostOnly);
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) peer->attach();
  host_->player->setBuffering(false);
  g2_->player->setBuffering(false);
  // The host's configuration, sent as its video loads, seeks g1 first: a load completing then
  // could reach the host before its play, which then never waits.
  QTRY_VERIFY(g1_->player->seeks >= 1);
  // The host's held-back play reaches g1 before its video has loaded; the load completes
  // while g1 applies that play.
  g1_->player->loadDuringNextCommand();
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Peer %1 player ready: true").arg(g2_->id())));
  host_->player->userPlay();
  QVERIFY(!host_->player->state().playing);
  QTRY_VERIFY(g1_->player->plays >= 1);
  // g1 still tells everyone it is ready, so the host's play goes ahead and nobody waits.
  QTRY_VERIFY(host_->player->state().playing);
  QTRY_VERIFY(g1_->player->state().playing && g2_->player->state().playing);
  QVERIFY(host_->engine()->isAllReady());
  // The host's next position messages keep everyone playing.
  for (int i = 0; i < 2; ++i) {
    clock_->advance(3s);
    roundTrip(*host_, *g1_);
    roundTrip(*host_, *g2_);
  }
  QVERIFY(host_->player->state().playing && g1_->player->state().playing && g2_->player->state().playing);
}

void TestWatchTogetherSession::sustainedBufferingPausesTheOthers() {
  startSession(ControlMode::hostOnly);
  allLoaded(true);
  const auto participantBuffering = [&](TestPeer& viewer, const QString& id) {
    for (const auto& p : viewer.holder->participants())
      if (p.peerId == id) return p.isBuffering;
    return false;
  };
  // Shorter than 500 ms: nobody pauses.
  g2_->player->setBuffering(true);
  QTRY_VERIFY(participantBuffering(*host_, g2_->id()));
  clock_->advance(400ms);
  g2_->player->setBuffering(false);
  QTRY_VERIFY(!participantBuffering(*host_, g2_->id()));
  clock_->advance(200ms);
  roundTrip(*host_, *g1_);
  QVERIFY(host_->player->state().playing && g1_->player->state().playing);
  // Longer: every playing peer pauses and resumes by itself when it ends.
  g2_->player->setBuffering(true);
  QTRY_VERIFY(participantBuffering(*host_, g2_->id()) && participantBuffering(*g1_, g2_->id()));
  clock_->advance(501ms);
  QTRY_VERIFY(!host_->player->state().playing && !g1_->player->state().playing);
  g2_->player->setBuffering(false);
  QTRY_VERIFY(host_->player->state().playing && g1_->player->state().playing);
}

void TestWatchTogetherSession::hostOnlyControl() {
  startSession(ControlMode::hostOnly);
  allLoaded(true);
  // A guest's own pause, seek and rate go nowhere.
  const int before = countType(relay_->payloadsTo(host_->id()), "pause");
  g1_->player->userPause();
  g1_->holder->onLocalSeek(90'000);
  g1_->player->userRate(2.0);
  roundTrip(*g1_, *host_);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "pause"), before);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "seek"), 0);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "rate"), 0);
  QVERIFY(host_->player->state().playing);
  // The host's next position message starts the guest again.
  clock_->advance(3s);
  QTRY_VERIFY(g1_->player->state().playing);
  QVERIFY(logged(QStringLiteral("WatchTogether: Play/pause state diverged, syncing to host (playing)")));

  // The host's pause, seek and rate reach both guests; applied changes are not sent back.
  const int guestPauses = countType(relay_->payloadsTo(host_->id()), "pause");
  host_->player->userPause();
  QTRY_VERIFY(!g1_->player->state().playing && !g2_->player->state().playing);
  wait(host_->player->seek(600'000ms));
  host_->holder->onLocalSeek(600'000);
  QTRY_COMPARE(g2_->player->positionMs(), 600'000);
  QTRY_COMPARE(g1_->player->positionMs(), 600'000);
  host_->player->userRate(1.5);
  QTRY_COMPARE(g2_->player->state().rate, 1.5);
  roundTrip(*g1_, *host_);
  roundTrip(*g2_, *host_);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "pause"), guestPauses);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "seek"), 0);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "rate"), 0);
}

void TestWatchTogetherSession::anyoneControl() {
  startSession(ControlMode::anyone);
  // The host's answer to a join names the mode, long before any player has loaded.
  for (auto* peer : {g1_.get(), g2_.get()}) {
    QCOMPARE(peer->holder->session()->controlMode, ControlMode::anyone);
    QVERIFY(peer->holder->canControl());
  }
  allLoaded(true);
  for (auto* peer : {g1_.get(), g2_.get()}) QCOMPARE(peer->holder->session()->controlMode, ControlMode::anyone);
  g1_->player->userPause();
  QTRY_VERIFY(!host_->player->state().playing && !g2_->player->state().playing);
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Host relaying SyncMessageType.pause from ") + g1_->id()));
  g2_->holder->onLocalSeek(120'000);
  QTRY_COMPARE(host_->player->positionMs(), 120'000);
  QTRY_COMPARE(g1_->player->positionMs(), 120'000);
}

void TestWatchTogetherSession::theFirstToReachTheEndStopsNobody() {
  startSession(ControlMode::anyone);
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) peer->player->setDuration(600'000);
  allLoaded(true);
  // g1 runs half a second ahead and reaches the end first.
  g1_->player->reachEnd();
  roundTrip(*g1_, *host_);
  roundTrip(*g1_, *g2_);
  QCOMPARE(countType(relay_->payloadsTo(host_->id()), "pause"), 0);
  QVERIFY(host_->player->state().playing && g2_->player->state().playing);
  // The host at its end does not stop, through its next position message, a guest half a
  // second from its own end.
  const int syncs = countType(relay_->payloadsTo(g2_->id()), "positionSync");
  const int pauses = g2_->player->pauses;
  g2_->player->userSeek(596'500);
  host_->player->reachEnd();
  clock_->advance(3s);
  QTRY_VERIFY(countType(relay_->payloadsTo(g2_->id()), "positionSync") > syncs);
  roundTrip(*host_, *g2_);
  QCOMPARE(g2_->player->pauses, pauses);
  QVERIFY(g2_->player->state().playing);
}

void TestWatchTogetherSession::clockOffsetAndDriftCorrection() {
  // The guest's clock runs 2.5 s behind the host's.
  g1_ = makePeer(*relay_, *clock_, -2500);
  const QString code = wait(host_->holder->createSession(ControlMode::hostOnly));
  wait(g1_->holder->joinSession(code));
  QTRY_COMPARE(host_->holder->participantCount(), 2);
  host_->attach();
  g1_->attach();
  host_->player->setBuffering(false);
  g1_->player->setBuffering(false);
  QTRY_VERIFY(host_->engine()->isAllReady());
  clock_->advance(200ms);
  QTRY_COMPARE(g1_->engine()->clockOffset(), std::optional<qint64>(2500));
  // Pings go to the host alone.
  for (const auto& frame : relay_->framesOfType(QStringLiteral("broadcast")))
    QVERIFY(nlohmann::json::parse(frame.value("payload", "{}")).value("t", "") != "ping");
  clock_->advance(400ms);
  QTRY_COMPARE(relay_->framesOfType(QStringLiteral("sendTo")).size() >= 3, true);

  host_->player->userSeek(60'000);
  host_->player->userPlay();
  QTRY_VERIFY(g1_->player->state().playing);
  QSignalSpy changed(g1_->holder.get(), &WatchTogetherProvider::changed);
  struct Case {
    qint64 behindMs;
    bool seeks;
  };
  // Time moves in small steps, each flushed both ways before the next, so a ping's answer is
  // read before more test time passes and the offset stays a true measure (a two-second jump
  // between a ping and its pong would look like a two-second round trip).
  const auto run = [&](std::chrono::milliseconds span, std::function<bool()> until = {}) {
    for (auto done = 0ms; done < span && !(until && until()); done += 50ms) {
      clock_->advance(50ms);
      roundTrip(*g1_, *host_);
    }
  };
  for (const Case c : {Case{1900, false}, Case{2100, true}, Case{11'000, true}}) {
    run(1000ms);
    g1_->player->userSeek(host_->player->positionMs() - c.behindMs);
    const int seeks = g1_->player->seeks;
    const int syncs = countType(relay_->payloadsTo(g1_->id()), "positionSync");
    // Up to the host's next position message.
    run(2000ms, [&] { return countType(relay_->payloadsTo(g1_->id()), "positionSync") > syncs; });
    QTRY_COMPARE(countType(relay_->payloadsTo(g1_->id()), "positionSync"), syncs + 1);
    roundTrip(*host_, *g1_);
    QCOMPARE(g1_->player->seeks, seeks + (c.seeks ? 1 : 0));
    QCOMPARE(std::abs(g1_->player->positionMs() - host_->player->positionMs()) <= 2000, true);
    if (c.behindMs > 10'000) {
      QVERIFY(logged(QStringLiteral("WatchTogether: Excessive drift (11s), force syncing")));
      QVERIFY(g1_->holder->isSyncing());
      clock_->advance(499ms);
      QVERIFY(g1_->holder->isSyncing());
      clock_->advance(1ms);
      QVERIFY(!g1_->holder->isSyncing());
    } else if (c.seeks) {
      // The drift as measured, within what a 50 ms step can add to the round trip.
      const auto measured = QRegularExpression(QStringLiteral("Drift correction \\((\\d+)ms\\)"));
      qint64 reported = 0;
      for (const LogEntry& entry : MemoryLogOutput::getLogs())
        if (const auto m = measured.match(entry.message); m.hasMatch()) reported = m.captured(1).toLongLong();
      QVERIFY2(reported > 2000 && reported <= 2150, qPrintable(QString::number(reported)));
    }
  }
  QVERIFY(changed.count() >= 2);
}

void TestWatchTogetherSession::mediaSwitchesAndTheHostLeaving() {
  startSession(ControlMode::hostOnly);
  host_->holder->setCurrentMedia(QStringLiteral("Arrival"), QStringLiteral("42"), QStringLiteral("srv-a"));
  QTRY_COMPARE(g1_->mediaSwitches, 1);
  QCOMPARE(g1_->lastSwitch, QStringLiteral("42@srv-a:Arrival"));
  QCOMPARE(g1_->holder->session()->mediaTitle, std::optional<QString>(QStringLiteral("Arrival")));
  // The same key again is ignored; the same key on another server is another item.
  host_->holder->setCurrentMedia(QStringLiteral("Arrival"), QStringLiteral("42"), QStringLiteral("srv-a"));
  host_->holder->setCurrentMedia(QStringLiteral("Arrival"), QStringLiteral("42"), QStringLiteral("srv-b"));
  QTRY_COMPARE(g1_->mediaSwitches, 2);
  QCOMPARE(g1_->lastSwitch, QStringLiteral("42@srv-b:Arrival"));
  QTRY_COMPARE(g2_->mediaSwitches, 2);
  // A guest in the player takes it there only.
  int inPlayer = 0;
  g2_->holder->onPlayerMediaSwitch = [&](const QString&, const QString&, const QString&) { ++inPlayer; };
  host_->holder->setCurrentMedia(QStringLiteral("Dune"), QStringLiteral("7"), QStringLiteral("srv-a"));
  QTRY_COMPARE(inPlayer, 1);
  QCOMPARE(g2_->mediaSwitches, 2);
  // A guest cannot announce.
  g1_->holder->setCurrentMedia(QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("srv-a"));
  QVERIFY(logged(QStringLiteral("WatchTogether: Cannot set media - not host or not in session")));

  host_->holder->notifyHostExitedPlayer();
  QTRY_COMPARE(g1_->hostExits, 1);
  wait(host_->holder->leaveSession());
  QTRY_COMPARE(g1_->holder->session()->state, SessionState::error);
  QCOMPARE(g1_->holder->session()->errorMessage, std::optional<QString>(QStringLiteral("Host left the session")));
  QTRY_COMPARE(g2_->holder->session()->errorMessage, std::optional<QString>(QStringLiteral("Host left the session")));
  QVERIFY(g1_->holder->isInSession());
  wait(g1_->holder->leaveSession());
  QVERIFY(!g1_->holder->isInSession());
  QCOMPARE(g1_->holder->participantCount(), 0);
}

void TestWatchTogetherSession::reconnectFailureBecomesTheSessionError() {
  wait(host_->holder->createSession(ControlMode::hostOnly));
  // The relay restarts and then accepts sockets without ever answering their set-up.
  relay_->silent = true;
  const int before = relay_->connectionCount();
  relay_->dropAll();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt %1/3").arg(attempt)));
    clock_->advance(std::chrono::milliseconds(2000 * attempt));
    QTRY_COMPARE(relay_->connectionCount(), before + attempt);
    QTRY_COMPARE(relay_->framesOfType(QStringLiteral("create")).size(), 1 + attempt);
    QCOMPARE(host_->holder->session()->state, SessionState::connected);
    clock_->advance(10s);  // unanswered
  }
  QTRY_COMPARE(host_->holder->session()->state, SessionState::error);
  QCOMPARE(host_->holder->session()->errorMessage,
           std::optional<QString>(QStringLiteral("Lost connection to relay after multiple reconnect attempts")));
}

void TestWatchTogetherSession::aDroppedSocketKeepsTheSession_data() {
  QTest::addColumn<bool>("hostDrops");
  QTest::addColumn<QString>("how");
  for (const bool host : {false, true})
    for (const char* how : {"closed", "reset", "over-cap frame"})
      QTest::addRow("%s, %s", host ? "host" : "guest", how) << host << QString::fromLatin1(how);
}

void TestWatchTogetherSession::aDroppedSocketKeepsTheSession() {
  QFETCH(bool, hostDrops);
  QFETCH(QString, how);
  startSession(ControlMode::hostOnly);
  allLoaded(true);
  TestPeer& dropped = hostDrops ? *host_ : *g1_;
  const QString id = dropped.id();
  if (how == QLatin1String("over-cap frame"))
    relay_->sendRaw(id, {{"type", "message"},
                         {"from", "x"},
                         {"payload", std::string(WatchTogetherPeerService::kMaxIncomingFrameBytes + 1, 'x')}});
  else
    relay_->drop(id, how == QLatin1String("reset"));
  QTRY_VERIFY(dropped.holder->peerService()->isReconnecting());
  if (hostDrops) {
    QTRY_VERIFY(g1_->holder->hostReconnecting() && g2_->holder->hostReconnecting());
  } else {
    QTRY_VERIFY(!host_->holder->participants().contains(byId(id)));
  }
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) {
    QCOMPARE(peer->holder->session()->state, SessionState::connected);
    QCOMPARE(peer->hostExits, 0);
  }
  QVERIFY(g1_->holder->participants().contains(byId(host_->id())));

  // Back within the first attempt, with the same ids in the same room.
  clock_->advance(2s);
  QTRY_VERIFY(!dropped.holder->peerService()->isReconnecting());
  QTRY_VERIFY(host_->holder->participants().contains(byId(g1_->id())));
  QTRY_VERIFY(!g1_->holder->hostReconnecting() && !g2_->holder->hostReconnecting());
  for (auto* peer : {host_.get(), g1_.get(), g2_.get()}) {
    QCOMPARE(peer->holder->session()->state, SessionState::connected);
    QCOMPARE(peer->engine()->player(), static_cast<Player*>(peer->player.get()));
    QCOMPARE(peer->hostExits, 0);
  }
  QCOMPARE(host_->holder->session()->hostPeerId, std::optional<QString>(host_->id()));
  QCOMPARE(dropped.id(), id);
  // Still in step: the host's pause, seek and play reach both guests again.
  host_->player->userPause();
  QTRY_VERIFY(!g1_->player->state().playing && !g2_->player->state().playing);
  wait(host_->player->seek(200'000ms));
  host_->holder->onLocalSeek(200'000);
  QTRY_COMPARE(g1_->player->positionMs(), 200'000);
  QTRY_COMPARE(g2_->player->positionMs(), 200'000);
  host_->player->userPlay();
  QTRY_VERIFY(host_->player->state().playing && g1_->player->state().playing && g2_->player->state().playing);
}

void TestWatchTogetherSession::hostGoneForGoodEndsTheGuestsSession() {
  startSession(ControlMode::hostOnly);
  allLoaded(true);
  // The host's socket goes and the relay lets it in no more.
  relay_->closeBeforeHandshake = true;
  relay_->drop(host_->id(), true);
  QTRY_VERIFY(g1_->holder->hostReconnecting() && g2_->holder->hostReconnecting());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt %1/3").arg(attempt)));
    clock_->advance(std::chrono::milliseconds(2000 * attempt));
    QTRY_COMPARE(loggedCount(QStringLiteral("WatchTogether: Reconnect failed")), attempt);
  }
  QTRY_COMPARE(host_->holder->session()->state, SessionState::error);
  QCOMPARE(host_->holder->session()->errorMessage,
           std::optional<QString>(QStringLiteral("Lost connection to relay after multiple reconnect attempts")));
  // Until the host's attempts could have been spent, the guests wait for it.
  QCOMPARE(g1_->holder->session()->state, SessionState::connected);
  clock_->advance(WatchTogetherPeerService::kReconnectWindow - 12s);
  for (auto* peer : {g1_.get(), g2_.get()}) {
    QTRY_COMPARE(peer->holder->session()->state, SessionState::error);
    QCOMPARE(peer->holder->session()->errorMessage, std::optional<QString>(QStringLiteral("Host left the session")));
    QCOMPARE(peer->hostExits, 1);
    QVERIFY(!peer->holder->hostReconnecting());
    QVERIFY(!peer->holder->participants().contains(byId(host_->id())));
  }
}

void TestWatchTogetherSession::joinTimesOutAfterTenSeconds() {
  relay_->silent = true;
  auto outcome = startTask(g1_->holder->joinSession(QStringLiteral("abcdef12")));
  QCOMPARE(g1_->holder->session()->state, SessionState::connecting);
  QVERIFY(g1_->holder->isInSession());
  QTRY_COMPARE(relay_->framesOfType(QStringLiteral("join")).size(), 1);
  clock_->advance(10s);
  QTRY_VERIFY(outcome->done);
  QVERIFY(outcome->error);
  QCOMPARE(g1_->holder->session()->state, SessionState::error);
  QCOMPARE(g1_->holder->session()->errorMessage,
           std::optional<QString>(QStringLiteral("PeerError(PeerErrorType.timeout): Timed out joining session")));
  QCOMPARE(g1_->holder->participantCount(), 0);
}

void TestWatchTogetherSession::hostilePeersChangeNothing() {
  startSession(ControlMode::hostOnly);
  allLoaded(true);
  clock_->advance(600ms);  // the clock burst
  QTRY_VERIFY(g1_->engine()->clockOffset().has_value());
  WatchTogetherPeerService* evil = g2_->holder->peerService();
  const QString hostId = host_->id(), evilId = g2_->id();
  const int seeks = g1_->player->seeks;
  const int switches = g1_->mediaSwitches;
  // Posing as the host: the relay names the real sender, so these are dropped on arrival.
  evil->broadcast(SyncMessage::pause(hostId, g2_->clock.get()));
  evil->broadcast(SyncMessage::sessionConfig(ControlMode::anyone, 0ms, false, 1.0, hostId, g2_->clock.get()));
  // Speaking as itself about what only the host may say.
  evil->broadcast(SyncMessage::sessionConfig(ControlMode::anyone, 0ms, false, 1.0, evilId, g2_->clock.get()));
  evil->broadcast(SyncMessage::mediaSwitch(QStringLiteral("Bad"), QStringLiteral("666"), QStringLiteral("srv"), evilId,
                                           g2_->clock.get()));
  evil->broadcast(SyncMessage::hostExitedPlayer(evilId, g2_->clock.get()));
  evil->broadcast(SyncMessage::positionSync(3'600'000ms, false, evilId, g2_->clock.get()));
  evil->broadcast(SyncMessage::join(QStringLiteral("<b>Fake</b> Host"), true, evilId, g2_->clock.get()));
  // A frame whose "from" is missing is from nobody, even when it claims the host.
  relay_->sendRaw(g1_->id(), {{"type", "message"},
                              {"payload", SyncMessage::pause(hostId, g2_->clock.get()).toJson().toStdString()}});
  relay_->sendRaw(g1_->id(), {{"type", "message"},
                              {"payload", SyncMessage::positionSync(900'000ms, true, hostId, g2_->clock.get()).toJson().toStdString()}});
  // ...nor when it claims the host's id for what only the host may say: the session's
  // control mode, the item to switch to, the host's name and badge.
  for (const SyncMessage& forged :
       {SyncMessage::sessionConfig(ControlMode::anyone, 0ms, false, 1.0, hostId, g2_->clock.get()),
        SyncMessage::mediaSwitch(QStringLiteral("Bad"), QStringLiteral("666"), QStringLiteral("srv"), hostId,
                                 g2_->clock.get()),
        SyncMessage::join(QStringLiteral("Impostor"), true, hostId, g2_->clock.get()),
        SyncMessage::join(QStringLiteral("Second Host"), true, QStringLiteral("wt-forged"), g2_->clock.get())})
    relay_->sendRaw(g1_->id(), {{"type", "message"}, {"payload", forged.toJson().toStdString()}});
  const auto fakeNameArrived = [&] {
    const auto list = g1_->holder->participants();
    return std::any_of(list.begin(), list.end(),
                       [](const Participant& p) { return p.displayName.startsWith(QLatin1String("<b>")); });
  };
  QTRY_VERIFY(fakeNameArrived());
  roundTrip(*host_, *g1_);
  QVERIFY(g1_->player->state().playing);
  QVERIFY(host_->player->state().playing);
  QCOMPARE(g1_->player->seeks, seeks);
  QCOMPARE(g1_->mediaSwitches, switches);
  QCOMPARE(g1_->hostExits, 0);
  QCOMPARE(g1_->holder->session()->controlMode, ControlMode::hostOnly);
  QVERIFY(!g1_->holder->canControl());
  QCOMPARE(g1_->engine()->session().controlMode, ControlMode::hostOnly);
  QVERIFY(!g1_->holder->session()->mediaRatingKey);
  // The only badge is the real host's, under its own name.
  QTRY_VERIFY(g1_->holder->participants().contains(byId(QStringLiteral("wt-forged"))));
  for (const auto& p : g1_->holder->participants()) {
    QCOMPARE(p.isHost, p.peerId == hostId);
    if (p.peerId == hostId) QCOMPARE(p.displayName, host_->holder->displayName());
  }
  // Its pong to a guest's ping does not set the guest's clock.
  const auto offset = g1_->engine()->clockOffset();
  host_->holder->detachPlayer();  // the host stops answering pings
  clock_->advance(5s);
  const auto lastPingOfG1 = [&] {
    nlohmann::json ping;
    for (const auto& f : relay_->frames())
      if (f.peerId == g1_->id() && f.frame.value("type", "") == "sendTo") {
        const auto payload = nlohmann::json::parse(f.frame.value("payload", "{}"));
        if (payload.value("t", "") == "ping") ping = payload;
      }
    return ping;
  };
  const qint64 pingsBefore = lastPingOfG1().value("ping", qint64(0));
  QTRY_VERIFY(lastPingOfG1().value("ping", qint64(0)) != pingsBefore);
  const auto lastPing = lastPingOfG1();
  auto forged = SyncMessage::pong(lastPing.value("ping", qint64(0)), evilId, g2_->clock.get());
  forged.timestamp += 60'000;
  evil->sendTo(g1_->id(), forged);
  roundTrip(*g2_, *g1_);
  QCOMPARE(g1_->engine()->clockOffset(), offset);
}

QTEST_GUILESS_MAIN(TestWatchTogetherSession)
#include "test_watch_together_session.moc"
