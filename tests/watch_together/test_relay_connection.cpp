// One peer's connection to a relay of the test's own on loopback: set-up, errors, time-outs,
// frames both ways, the check of the relay's "from", keep-alive and the three reconnects.
#include "watch_together/services/watch_together_peer_service.h"

#include "fake_relay_server.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "wait_task.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace std::chrono_literals;
using testing_support::FakeRelayServer;
using testing_support::ManualClock;

namespace {
QString errorOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const PeerError& error) {
    return error.toString();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}
}  // namespace

class TestRelayConnection : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void relayAddresses_data();
  void relayAddresses();
  void createJoinAndExchange();
  void unreachableRelayLeavesNothingBehind();
  void relayErrorsFailTheSetUp();
  void silentRelayTimesOutAfterTenSeconds();
  void messageFramesAreCheckedAgainstFrom();
  void reconnectsThreeTimesThenGivesUp();
  void reconnectRestoresTheRoom();
  void disconnectWhileReconnectingCancelsIt();
  void silenceClosesTheSocketAndOversizedFramesAreRefused();
  void socketClosedDuringSetUpFailsTheAttemptAtOnce();
  void sendsWithoutASocketAreDroppedQuietly();
  void aReconnectInFlightEndsWithItsService();

 private:
  std::unique_ptr<FakeRelayServer> relay_;
  std::unique_ptr<ManualClock> clock_;
  std::unique_ptr<WatchTogetherPeerService> host_, guest_;
  std::unique_ptr<WatchTogetherPeerService> make() {
    return std::make_unique<WatchTogetherPeerService>([this] { return relay_->address(); }, clock_.get());
  }
  QString hostCreates() { return wait(host_->createSession()); }
};

void TestRelayConnection::init() {
  MemoryLogOutput::clearLogs();
  relay_ = std::make_unique<FakeRelayServer>();
  QVERIFY(relay_->start());
  clock_ = std::make_unique<ManualClock>();
  host_ = make();
  guest_ = make();
}

void TestRelayConnection::cleanup() {
  host_.reset();
  guest_.reset();
  relay_.reset();
  clock_.reset();
}

void TestRelayConnection::relayAddresses_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("usable");
  QTest::newRow("secure") << "wss://relay.example.org/relay" << true;
  QTest::newRow("plain to loopback") << "ws://127.0.0.1:9000/relay" << true;
  QTest::newRow("plain to localhost") << "ws://localhost:9000/relay" << true;
  QTest::newRow("plain to ::1") << "ws://[::1]:9000/relay" << true;
  QTest::newRow("plain elsewhere") << "ws://relay.example.org/relay" << false;
  QTest::newRow("plain to a LAN address") << "ws://192.168.1.5/relay" << false;
  QTest::newRow("http") << "https://relay.example.org/relay" << false;
  QTest::newRow("empty") << "" << false;
}

void TestRelayConnection::relayAddresses() {
  QFETCH(QString, address);
  QFETCH(bool, usable);
  QCOMPARE(WatchTogetherPeerService::usableRelayUrl(address).has_value(), usable);
}

void TestRelayConnection::createJoinAndExchange() {
  QSignalSpy hostPeers(host_.get(), &WatchTogetherPeerService::onPeerConnected);
  QSignalSpy guestPeers(guest_.get(), &WatchTogetherPeerService::onPeerConnected);
  QSignalSpy hostGot(host_.get(), &WatchTogetherPeerService::onMessageReceived);
  QSignalSpy guestGot(guest_.get(), &WatchTogetherPeerService::onMessageReceived);
  const QString code = hostCreates();
  QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(code).hasMatch());
  QCOMPARE(host_->peerId(), std::optional<QString>(QStringLiteral("wt-") + code));
  QCOMPARE(relay_->frames().value(0).text,
           QStringLiteral(R"({"type":"create","sessionId":"%1","peerId":"wt-%1"})").arg(code));

  wait(guest_->joinSession(code.toLower()));
  QCOMPARE(guest_->sessionId(), std::optional<QString>(code));
  QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$"))
              .match(*guest_->peerId())
              .hasMatch());
  QCOMPARE(guestPeers.count(), 1);
  QCOMPARE(guestPeers.at(0).at(0).toString(), *host_->peerId());
  QTRY_COMPARE(hostPeers.count(), 1);
  QCOMPARE(host_->peers(), QStringList{*guest_->peerId()});

  host_->broadcast(SyncMessage::seek(5000ms, *host_->peerId(), clock_.get()));
  QTRY_COMPARE(guestGot.count(), 1);
  const auto got = guestGot.at(0).at(0).value<SyncMessage>();
  QCOMPARE(got.positionMs, std::optional<qint64>(5000));
  QCOMPARE(guestGot.at(0).at(1).toString(), *host_->peerId());
  guest_->sendTo(*host_->peerId(), SyncMessage::pause(*guest_->peerId(), clock_.get()));
  QTRY_COMPARE(hostGot.count(), 1);
  QCOMPARE(hostGot.count(), 1);  // a broadcast does not come back to its sender

  // The last peer leaving ends neither the session nor the socket.
  QSignalSpy hostLost(host_.get(), &WatchTogetherPeerService::onPeerDisconnected);
  wait(guest_->disconnect());
  QTRY_COMPARE(hostLost.count(), 1);
  QVERIFY(host_->sessionId());
  QCOMPARE(relay_->socketCount(), 1);
}

void TestRelayConnection::unreachableRelayLeavesNothingBehind() {
  const QString address = relay_->address();
  relay_.reset();  // nothing listens there now
  auto peer = std::make_unique<WatchTogetherPeerService>([address] { return address; }, clock_.get());
  const auto outcome = runTask(peer->createSession(), 20000);
  QVERIFY(outcome.done && outcome.error);
  QVERIFY2(errorOf(outcome.error).startsWith(QStringLiteral("PeerError(PeerErrorType.serverError): WebSocket error: ")),
           qPrintable(errorOf(outcome.error)));
  QVERIFY(!peer->peerId() && !peer->sessionId());
  QCOMPARE(clock_->activeTimers(), 0);

  // Without a usable address nothing is opened at all.
  auto plain = std::make_unique<WatchTogetherPeerService>([] { return QStringLiteral("ws://relay.example.org/relay"); },
                                                         clock_.get());
  const auto refused = runTask(plain->joinSession(QStringLiteral("ABCDEF12")), 5000);
  QVERIFY(refused.done && refused.error);
  QVERIFY(!plain->sessionId());
}

void TestRelayConnection::relayErrorsFailTheSetUp() {
  relay_->refuseSetup = true;
  relay_->errorCode.clear();
  QSignalSpy errors(host_.get(), &WatchTogetherPeerService::onError);
  const auto outcome = runTask(host_->createSession(), 20000);
  QVERIFY(outcome.done && outcome.error);
  QCOMPARE(errorOf(outcome.error), QStringLiteral("PeerError(PeerErrorType.serverError): unknown: Set-up refused"));
  QCOMPARE(errors.count(), 1);
  QCOMPARE(errors.at(0).at(0).value<PeerError>().message(), QStringLiteral("unknown: Set-up refused"));
  QVERIFY(!host_->sessionId());

  // A join to a room nobody created.
  relay_->refuseSetup = false;
  const auto unknown = runTask(guest_->joinSession(QStringLiteral("00000000")), 20000);
  QVERIFY(unknown.done && unknown.error);
  QCOMPARE(errorOf(unknown.error),
           QStringLiteral("PeerError(PeerErrorType.serverError): room_not_found: Session not found"));

  // The relay refusing a peer id already in the room.
  relay_->refuseDuplicateIds = true;
  const QString code = hostCreates();
  auto twin = make();
  const auto duplicate = runTask(twin->createSession(), 20000);  // a fresh code: accepted
  QVERIFY(duplicate.ok());
  Q_UNUSED(code);
}

void TestRelayConnection::silentRelayTimesOutAfterTenSeconds() {
  relay_->silent = true;
  auto outcome = startTask(guest_->joinSession(QStringLiteral("ABCDEF12")));
  QTRY_COMPARE(relay_->framesOfType(QStringLiteral("join")).size(), 1);
  clock_->advance(9900ms);
  QVERIFY(relay_->flush());
  QVERIFY(!outcome->done);
  clock_->advance(100ms);
  QTRY_VERIFY(outcome->done);
  QCOMPARE(errorOf(outcome->error), QStringLiteral("PeerError(PeerErrorType.timeout): Timed out joining session"));
  QVERIFY(!guest_->sessionId());

  // A late "joined" without peers on a fresh set-up confirms with an empty peer set.
  auto late = startTask(host_->joinSession(QStringLiteral("ABCDEF12")));
  QTRY_COMPARE(relay_->framesOfType(QStringLiteral("join")).size(), 2);
  relay_->sendRaw(QString(), {{"type", "joined"}, {"sessionId", "ABCDEF12"}});
  QTRY_VERIFY(late->done);
  QVERIFY(late->ok());
  QVERIFY(host_->peers().isEmpty());
}

void TestRelayConnection::messageFramesAreCheckedAgainstFrom() {
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  QTRY_COMPARE(relay_->roomMembers(code).size(), 2);
  QSignalSpy got(guest_.get(), &WatchTogetherPeerService::onMessageReceived);
  const QString hostId = *host_->peerId(), other = QStringLiteral("other-guest");
  const auto payload = [&](const QString& pid) {
    return nlohmann::json::parse(SyncMessage::pause(pid, clock_.get()).toJson().toStdString());
  };
  // A guest claiming the host's id, named by the relay as itself: dropped.
  relay_->sendRaw(*guest_->peerId(), {{"type", "message"}, {"from", other.toStdString()}, {"payload", payload(hostId).dump()}});
  // Another guest's command passed on by the host: accepted.
  relay_->sendRaw(*guest_->peerId(), {{"type", "message"}, {"from", hostId.toStdString()}, {"payload", payload(other).dump()}});
  // A payload given as an object: accepted.
  relay_->sendRaw(*guest_->peerId(), {{"type", "message"}, {"from", other.toStdString()}, {"payload", payload(other)}});
  // No "from" at all: passed on as from nobody.
  relay_->sendRaw(*guest_->peerId(), {{"type", "message"}, {"payload", payload(hostId).dump()}});
  // Unreadable payloads and frames: logged and dropped.
  relay_->sendRaw(*guest_->peerId(), {{"type", "message"}, {"from", hostId.toStdString()}, {"payload", "{\"t\":\"Play\",\"ts\":1}"}});
  relay_->sendRaw(*guest_->peerId(), {{"type", 7}});
  relay_->sendRaw(*guest_->peerId(), {{"type", "mystery"}});
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Unknown server message type: mystery")));
  QCOMPARE(got.count(), 3);
  QCOMPARE(got.at(0).at(1).toString(), hostId);
  QCOMPARE(got.at(1).at(1).toString(), other);
  QCOMPARE(got.at(2).at(1).toString(), QString());
  QVERIFY(logged(QStringLiteral("WatchTogether: Failed to parse sync message payload")));
  QVERIFY(logged(QStringLiteral("WatchTogether: Failed to parse server message")));
}

void TestRelayConnection::reconnectsThreeTimesThenGivesUp() {
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  QSignalSpy gone(guest_.get(), &WatchTogetherPeerService::onPeerDisconnected);
  QSignalSpy errors(guest_.get(), &WatchTogetherPeerService::onError);
  relay_->refuseSetup = true;
  const int before = relay_->connectionCount();
  host_.reset();
  relay_->dropAll();
  QTRY_COMPARE(gone.count(), 1);  // the host, before any attempt
  for (int attempt = 1; attempt <= 3; ++attempt) {
    QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt %1/3 in %2s").arg(attempt).arg(2 * attempt)));
    clock_->advance(std::chrono::milliseconds(2000 * attempt - 100));
    QVERIFY(relay_->flush());
    QCOMPARE(relay_->connectionCount(), before + attempt - 1);
    clock_->advance(100ms);
    QTRY_COMPARE(relay_->connectionCount(), before + attempt);
  }
  const auto lost = [&] {
    int n = 0;
    for (const auto& e : errors)
      if (e.at(0).value<PeerError>().message() == QLatin1String("Lost connection to relay after multiple reconnect attempts")) ++n;
    return n;
  };
  QTRY_COMPARE(lost(), 1);
  clock_->advance(60s);
  QVERIFY(relay_->flush());
  QCOMPARE(relay_->connectionCount(), before + 3);
  QCOMPARE(lost(), 1);
  QVERIFY(guest_->sessionId());  // held until disconnect
  wait(guest_->disconnect());
  QVERIFY(!guest_->sessionId());
}

void TestRelayConnection::reconnectRestoresTheRoom() {
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  QSignalSpy back(guest_.get(), &WatchTogetherPeerService::onPeerConnected);
  const int before = relay_->connectionCount();
  relay_->dropAll();
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt 1/3 in 2s")));
  clock_->advance(2s);
  QTRY_COMPARE(relay_->connectionCount(), before + 2);  // both peers came back
  QTRY_VERIFY(relay_->roomMembers(code).size() == 2);
  QTRY_VERIFY(back.count() >= 1);
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnected successfully")));
  QSignalSpy got(guest_.get(), &WatchTogetherPeerService::onMessageReceived);
  host_->broadcast(SyncMessage::pause(*host_->peerId(), clock_.get()));
  QTRY_COMPARE(got.count(), 1);
}

void TestRelayConnection::disconnectWhileReconnectingCancelsIt() {
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  QSignalSpy gone(guest_.get(), &WatchTogetherPeerService::onPeerDisconnected);
  const int before = relay_->connectionCount();
  // Reconnect attempts that have ended, either way.
  const auto attemptsEnded = [] {
    return loggedCount(QStringLiteral("WatchTogether: Reconnected successfully"), true) +
           loggedCount(QStringLiteral("WatchTogether: Reconnect failed"), true);
  };
  const int endedBefore = attemptsEnded();
  relay_->dropAll();
  QTRY_COMPARE(gone.count(), 1);
  wait(guest_->disconnect());
  clock_->advance(10s);
  QVERIFY(relay_->flush());
  QCOMPARE(gone.count(), 1);
  QVERIFY(relay_->connectionCount() <= before + 1);  // the host may come back; the guest does not
  QVERIFY(!relay_->roomMembers(code).contains(QStringLiteral("x")));
  QVERIFY(!guest_->sessionId());
  // The host's own attempt (its delay has passed) ends before the test does: one still waiting
  // for its socket when the program ends would never finish.
  QTRY_VERIFY(attemptsEnded() > endedBefore);
}

void TestRelayConnection::silenceClosesTheSocketAndOversizedFramesAreRefused() {
  relay_->ignorePings = true;
  const QString code = hostCreates();
  const int before = relay_->connectionCount();
  clock_->advance(15s);
  QTRY_COMPARE(relay_->framesOfType(QStringLiteral("ping")).size(), 1);
  clock_->advance(15s);
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Pong timeout")));
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt 1/3 in 2s")));
  clock_->advance(2s);
  QTRY_COMPARE(relay_->connectionCount(), before + 1);
  QTRY_COMPARE(relay_->roomMembers(code).size(), 1);
  // The peer has read the relay's answer too (which starts its count of attempts afresh).
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnected successfully")));

  // A frame past the size cap closes the socket instead of being read.
  MemoryLogOutput::clearLogs();
  QSignalSpy got(host_.get(), &WatchTogetherPeerService::onMessageReceived);
  const std::string huge(WatchTogetherPeerService::kMaxIncomingFrameBytes + 1024, 'x');
  relay_->sendRaw(*host_->peerId(), {{"type", "message"}, {"from", "x"}, {"payload", huge}});
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt 1/3 in 2s")));
  clock_->advance(2s);
  QTRY_COMPARE(relay_->connectionCount(), before + 2);
  QCOMPARE(got.count(), 0);
}

void TestRelayConnection::socketClosedDuringSetUpFailsTheAttemptAtOnce() {
  // The first set-up: the relay closes the connection before it is open.
  relay_->closeBeforeHandshake = true;
  const auto refused = runTask(host_->createSession(), 20000);
  QVERIFY(refused.done && refused.error);
  QCOMPARE(errorOf(refused.error),
           QStringLiteral("PeerError(PeerErrorType.connectionFailed): WebSocket closed before setup completed"));
  QVERIFY(!host_->sessionId());

  // The reconnect attempts: each fails as its socket is closed, without waiting out the set-up
  // bound, so the 2/4/6 s schedule holds and the attempts are spent after 12 s of the clock.
  relay_->closeBeforeHandshake = false;
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  QSignalSpy errors(guest_.get(), &WatchTogetherPeerService::onError);
  relay_->closeBeforeHandshake = true;
  host_.reset();
  relay_->dropAll();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt %1/3").arg(attempt)));
    clock_->advance(std::chrono::milliseconds(2000 * attempt));
    QTRY_COMPARE(loggedCount(QStringLiteral("WatchTogether: Reconnect failed")), attempt);
  }
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Max reconnect attempts reached")));
  // Each attempt failed as the socket closed, not on a time-out.
  int closed = 0;
  for (const LogEntry& entry : MemoryLogOutput::getLogs())
    closed += entry.message == QLatin1String("WatchTogether: Reconnect failed") && entry.error &&
              entry.error->contains(QLatin1String("WebSocket closed before setup completed"));
  QCOMPARE(closed, 3);
  QVERIFY(!guest_->isReconnecting());
  QCOMPARE(errors.last().at(0).value<PeerError>().message(),
           QStringLiteral("Lost connection to relay after multiple reconnect attempts"));
}

void TestRelayConnection::sendsWithoutASocketAreDroppedQuietly() {
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  QSignalSpy gone(guest_.get(), &WatchTogetherPeerService::onPeerDisconnected);
  relay_->drop(*guest_->peerId(), true);
  QTRY_COMPARE(gone.count(), 1);
  QVERIFY(guest_->isReconnecting());
  guest_->broadcast(SyncMessage::pause(*guest_->peerId(), clock_.get()));
  guest_->sendTo(*host_->peerId(), SyncMessage::pause(*guest_->peerId(), clock_.get()));
  QVERIFY(!logged(QStringLiteral("WatchTogether: Failed to send message")));
  // Back with the same ids in the same room; the host hears it again.
  QSignalSpy back(guest_.get(), &WatchTogetherPeerService::onReconnected);
  clock_->advance(2s);
  QTRY_COMPARE(back.count(), 1);
  QVERIFY(!guest_->isReconnecting());
  QTRY_VERIFY(relay_->roomMembers(code).contains(*guest_->peerId()));
  QSignalSpy got(host_.get(), &WatchTogetherPeerService::onMessageReceived);
  guest_->broadcast(SyncMessage::pause(*guest_->peerId(), clock_.get()));
  QTRY_COMPARE(got.count(), 1);
}

void TestRelayConnection::aReconnectInFlightEndsWithItsService() {
  const QString code = hostCreates();
  wait(guest_->joinSession(code));
  // The relay takes the socket back but never answers its join: the attempt waits for it.
  relay_->silent = true;
  relay_->drop(*guest_->peerId(), false);
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Reconnect attempt 1/3")));
  const int sockets = relay_->connectionCount();
  clock_->advance(2s);
  QTRY_COMPARE(relay_->connectionCount(), sockets + 1);
  QTRY_COMPARE(relay_->framesOfType(QStringLiteral("join")).size(), 2);
  // The service goes with the attempt on its way: the attempt ends at once, and no timer of it
  // is left on the clock (its wait left suspended is what a leak checker reports).
  guest_.reset();
  host_.reset();
  QTRY_COMPARE(clock_->activeTimers(), 0);
}

QTEST_GUILESS_MAIN(TestRelayConnection)
#include "test_relay_connection.moc"
