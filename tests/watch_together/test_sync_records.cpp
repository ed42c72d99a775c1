// The watch-together records: the sync message's JSON text both ways (key order, absent
// fields, strict kinds), the session record's copies and the error's text form.
#include "watch_together/models/peer_error.h"
#include "watch_together/models/sync_message.h"
#include "watch_together/models/watch_session.h"

#include "manual_clock.h"

#include <QTest>

using namespace std::chrono_literals;
using testing_support::ManualClock;

// Compares the records with literal texts and values. Qt Test runs each private slot as a test,
// and a slot with a `_data` partner runs once per row, fetching the columns by name. The tests
// share no state, so their order does not matter.
class TestSyncRecords : public QObject {
  Q_OBJECT
 private slots:
  void constructorsWriteTheirKeysInOrder_data();
  void constructorsWriteTheirKeysInOrder();
  void readsBackWhatItWrites();
  void unreadableMessages_data();
  void unreadableMessages();
  void sessionCopies();
  void errorTextForm();
};

void TestSyncRecords::constructorsWriteTheirKeysInOrder_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<QString>("expected");
  // A local clock is enough: toJson() runs while the row is built, so a row keeps finished text
  // and no pointer to the clock. Its fixed time lets whole messages be compared, `ts` included.
  ManualClock clock(1'700'000'000'123);
  const QString id = QStringLiteral("wt-ABCD1234");
  QTest::newRow("seek 65.5 s") << SyncMessage::seek(65500ms, id, &clock).toJson()
                               << R"({"t":"seek","ts":1700000000123,"pos":65500,"pid":"wt-ABCD1234"})";
  // The cast cuts towards zero, so 1999 µs becomes 1 ms, not 2, before seek() sees it.
  QTest::newRow("position of 1999 µs")
      << SyncMessage::seek(std::chrono::duration_cast<std::chrono::milliseconds>(1999us), id, &clock).toJson()
      << R"({"t":"seek","ts":1700000000123,"pos":1,"pid":"wt-ABCD1234"})";
  // `buf` is the reverse of the playing argument: true here gives false, and the paused row gives
  // true.
  QTest::newRow("config, playing") << SyncMessage::sessionConfig(ControlMode::anyone, 5000ms, true, 1.5, id, &clock).toJson()
                                   << R"({"t":"sessionConfig","ts":1700000000123,"pos":5000,"buf":false,"r":1.5,"pid":"wt-ABCD1234","ctrl":1})";
  // Zero and false values are still written, and a whole rate keeps its decimal as 1.0.
  QTest::newRow("config, paused") << SyncMessage::sessionConfig(ControlMode::hostOnly, 0ms, false, 1.0, id, &clock).toJson()
                                  << R"({"t":"sessionConfig","ts":1700000000123,"pos":0,"buf":true,"r":1.0,"pid":"wt-ABCD1234","ctrl":0})";
  QTest::newRow("join") << SyncMessage::join(QStringLiteral("Calm Owl"), false, QStringLiteral("g"), &clock).toJson()
                        << R"({"t":"join","ts":1700000000123,"pid":"g","name":"Calm Owl","host":false})";
  // The arguments run title, key, server, id, but the text puts `pid` first and the title last.
  QTest::newRow("media switch")
      << SyncMessage::mediaSwitch(QStringLiteral("Arrival"), QStringLiteral("42"), QStringLiteral("srv"), id, &clock).toJson()
      << R"({"t":"mediaSwitch","ts":1700000000123,"pid":"wt-ABCD1234","rk":"42","sid":"srv","title":"Arrival"})";
  QTest::newRow("position sync") << SyncMessage::positionSync(3000ms, true, id, &clock).toJson()
                                 << R"({"t":"positionSync","ts":1700000000123,"pos":3000,"pid":"wt-ABCD1234","pl":true})";
  QTest::newRow("pong") << SyncMessage::pong(99, QStringLiteral("g"), &clock).toJson()
                        << R"({"t":"pong","ts":1700000000123,"pid":"g","ping":99})";
  // Here `buf` carries readiness unreversed, so true means ready, unlike in a session
  // configuration.
  QTest::newRow("ready") << SyncMessage::playerReady(true, QStringLiteral("g"), &clock).toJson()
                         << R"({"t":"playerReady","ts":1700000000123,"buf":true,"pid":"g"})";
}

void TestSyncRecords::constructorsWriteTheirKeysInOrder() {
  QFETCH(QString, json);
  QFETCH(QString, expected);
  QCOMPARE(json, expected);
  // Reading and writing again must give the same text, which catches a field that toJson() writes
  // but fromJson() drops.
  QCOMPARE(SyncMessage::fromJson(json).toJson(), expected);
}

void TestSyncRecords::readsBackWhatItWrites() {
  const SyncMessage bare = SyncMessage::fromJson(R"({"t":"pause","ts":5})");
  QCOMPARE(bare.type, SyncMessageType::pause);
  QCOMPARE(bare.timestamp, 5);
  // An absent position stays empty instead of becoming 0, which would be a real place in the
  // video.
  QVERIFY(!bare.positionMs && !bare.peerId && !bare.rate && !bare.controlMode && !bare.position());
  QCOMPARE(bare.toJson(), QStringLiteral(R"({"t":"pause","ts":5})"));
  // A whole number is accepted for the rate, while `ts` below refuses 1.0.
  QCOMPARE(SyncMessage::fromJson(R"({"t":"rate","ts":5,"r":1})").rate, std::optional<double>(1.0));
  QCOMPARE(bare.toString(), QStringLiteral("SyncMessage(type: SyncMessageType.pause, timestamp: 5, positionMs: null, "
                                           "bufferingState: null, rate: null, peerId: null)"));
}

void TestSyncRecords::unreadableMessages_data() {
  QTest::addColumn<QString>("json");
  // An empty error means that only the exception's type is checked, not its text.
  QTest::addColumn<QString>("error");
  QTest::newRow("wrong case") << R"({"t":"Play","ts":1})" << "Unknown message type: Play";
  QTest::newRow("ctrl 2") << R"({"t":"play","ts":1,"ctrl":2})" << "";
  QTest::newRow("no ts") << R"({"t":"play"})" << "";
  QTest::newRow("ts as double") << R"({"t":"play","ts":1.0})" << "";
  QTest::newRow("pos as text") << R"({"t":"play","ts":1,"pos":"5"})" << "";
  QTest::newRow("buf as number") << R"({"t":"buffering","ts":1,"buf":1})" << "";
  QTest::newRow("pid as number") << R"({"t":"play","ts":1,"pid":7})" << "";
  // An explicit null is refused; a field without a value has to be left out.
  QTest::newRow("null field") << R"({"t":"play","ts":1,"name":null})" << "";
  QTest::newRow("array") << R"([1,2])" << "";
  // A parse failure must also arrive as SyncMessageFormatError, the one type the test catches.
  QTest::newRow("not json") << "{" << "";
}

void TestSyncRecords::unreadableMessages() {
  QFETCH(QString, json);
  QFETCH(QString, error);
  try {
    SyncMessage::fromJson(json);
    // Reached only when fromJson() returns normally.
    QFAIL("read an unreadable message");
  } catch (const SyncMessageFormatError& e) {
    if (!error.isEmpty()) QCOMPARE(QString::fromUtf8(e.what()), error);
  }
}

void TestSyncRecords::sessionCopies() {
  const WatchSession host = WatchSession::createAsHost(ControlMode::anyone, QStringLiteral("wt-AB"), QStringLiteral("AB"));
  QCOMPARE(host.copyWith({}), host);
  const auto withMedia = host.copyWith({.mediaRatingKey = QStringLiteral("1"), .mediaServerId = QStringLiteral("s"),
                                        .mediaTitle = QStringLiteral("T")});
  // Fields not named keep their values, so the media set one step earlier must survive this change
  // of state.
  const auto connected = withMedia.copyWith({.state = SessionState::connected});
  QCOMPARE(connected.mediaRatingKey, withMedia.mediaRatingKey);
  QCOMPARE(connected.state, SessionState::connected);
  QCOMPARE(connected.role, SessionRole::host);
  const WatchSession guest = WatchSession::joinAsGuest(QStringLiteral("AB"));
  // A guest starts with the narrower mode and no host id, even though it already has the session
  // code.
  QCOMPARE(guest.controlMode, ControlMode::hostOnly);
  QVERIFY(!guest.hostPeerId);
  const Participant a{QStringLiteral("p"), QStringLiteral("A"), false, 5ms, true};
  // Equality looks at the peer id alone: every other field differs here. Comparing whole
  // participants therefore cannot show a changed field, so the next check reads isBuffering
  // itself.
  QCOMPARE(a, (Participant{QStringLiteral("p"), QStringLiteral("B"), true, {}, false}));
  QCOMPARE(a.copyWith(false).isBuffering, false);
}

void TestSyncRecords::errorTextForm() {
  // The session tests expect this same text as the session's error message after a join times out.
  QCOMPARE(PeerError(PeerErrorType::timeout, QStringLiteral("Timed out joining session")).toString(),
           QStringLiteral("PeerError(PeerErrorType.timeout): Timed out joining session"));
}

QTEST_GUILESS_MAIN(TestSyncRecords)
#include "test_sync_records.moc"
