// Discord presence against a fake presence socket in a private runtime folder and a fake
// https upload server: the handshake and activity frames, the activity's fields, the seek
// rule, the 30-second reconnection on an injected clock, sockets that are not this user's
// refused, and the poster upload with its per-server cache and its answer check.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "fake_discord_server.h"
#include "database/app_database.h"
#include "fake_http_server.h"
#include "services/plex_api_cache.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "services/discord_ipc_client.h"
#include "services/discord_rpc_service.h"
#include "services/plex_client.h"
#include "test_tls.h"
#include "wait_task.h"

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::FakeDiscordServer;
using testing_support::FakeHttpServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using testing_support::ManualClock;
using testing_support::TestTls;

namespace {

constexpr qint64 kMinute = 60'000;

PlexConfig plexConfig(const QString& baseUrl, const QString& token) {
  PlexConfig config;
  config.baseUrl = baseUrl;
  config.token = token;
  config.clientIdentifier = QStringLiteral("id");
  return config;
}

PlexMetadata movie(std::optional<qint64> year, std::optional<QString> studio) {
  PlexMetadata m;
  m.ratingKey = QStringLiteral("1");
  m.type = QStringLiteral("movie");
  m.title = QStringLiteral("Heat");
  m.year = year;
  m.studio = studio;
  m.duration = 100 * kMinute;
  return m;
}

PlexMetadata episode(QString key, std::optional<qint64> number) {
  PlexMetadata m;
  m.ratingKey = std::move(key);
  m.type = QStringLiteral("episode");
  m.title = QStringLiteral("The Reveal");
  m.grandparentTitle = QStringLiteral("A Show");
  m.grandparentThumb = QStringLiteral("/library/metadata/50/thumb/1");
  m.thumb = QStringLiteral("/library/metadata/%1/thumb/1").arg(m.ratingKey);
  m.parentIndex = 2;
  m.index = number;
  m.duration = 45 * kMinute;
  return m;
}

// The environment of one service: a runtime folder with a fake Discord in it, a clock.
struct Presence {
  QTemporaryDir runtime;
  FakeDiscordServer discord;
  ManualClock clock;
  std::unique_ptr<DiscordRPCService> service;

  // `owner`: the user the service takes itself to be.
  explicit Presence(QString uploadEndpoint = {}, bool listen = true, uid_t owner = ::getuid()) {
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (listen) discord.start(socketPath());
    service = std::make_unique<DiscordRPCService>(DiscordPresenceConfig{
        QStringLiteral("1234567890123456789"), std::move(uploadEndpoint), runtime.path(), owner, &clock});
  }
  QString socketPath() const { return QDir(runtime.path()).filePath(QStringLiteral("discord-ipc-0")); }
  void connect() {
    wait(service->setEnabled(true));
    QTRY_VERIFY(service->isConnected());
  }
  QList<json> activities() const { return discord.activities(); }
};

}  // namespace

Q_DECLARE_METATYPE(PlexMetadata)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestDiscordPresence : public QObject {
  Q_OBJECT

  testing_support::AliasResolver resolver_;
  QTemporaryDir dataDir_;
  std::unique_ptr<AppDatabase> database_;

 private slots:
  void initTestCase() {
    database_ = std::make_unique<AppDatabase>(dataDir_.path(), dataDir_.path());
    PlexApiCache::initialize(*database_);
    TestTls::trustTestCa();
    QVERIFY(resolver_.start());
  }

  void init() {
    DiscordRPCService::clearUploadCache();
    MemoryLogOutput::clearLogs();
  }

  // The setting is off by default: no socket is opened and reports change nothing.
  void settingOffOpensNothing() {
    Presence p;
    wait(p.service->initialize());
    QVERIFY(p.service->isInitialized());
    QVERIFY(!p.service->isEnabled());
    p.service->startPlayback(movie(1995, {}), nullptr);
    p.service->updatePosition(20min);
    p.clock.advance(60s);
    QCoreApplication::processEvents();
    QCOMPARE(p.discord.connectionCount(), 0);
  }

  // Switched on during playback: the handshake names the client id, and the current item
  // shows at once and again 200 ms after READY.
  void enabledDuringPlayback() {
    Presence p;
    p.service->startPlayback(episode("11", 3), nullptr);
    p.connect();
    QVERIFY(p.discord.lastHandshake() == (json{{"v", 1}, {"client_id", "1234567890123456789"}}));
    QTRY_COMPARE(p.activities().size(), 1);
    p.clock.advance(200ms);
    QTRY_COMPARE(p.activities().size(), 2);
    const json activity = p.activities().last();
    QCOMPARE(activity["type"].get<int>(), 3);
    QCOMPARE(activity["status_display_type"].get<int>(), 2);
    QCOMPARE(activity["details"].get<std::string>(), "A Show");
    QCOMPARE(activity["state"].get<std::string>(), "S2 E3 - The Reveal");
    QVERIFY(activity.contains("timestamps"));
    QVERIFY(!activity.contains("assets"));
    const json frame = p.discord.frames().last().body;
    QCOMPARE(frame["args"]["pid"].get<qint64>(), QCoreApplication::applicationPid());

    // Stopping clears the activity; switching off closes the socket.
    p.service->stopPlayback();
    QTRY_VERIFY(p.activities().last().is_null());
    wait(p.service->setEnabled(false));
    QVERIFY(!p.service->isConnected());
  }

  void activityFields_data() {
    QTest::addColumn<PlexMetadata>("item");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QByteArray>("expected");
    const qint64 nowMs = 1'700'000'000'000;
    Q_UNUSED(nowMs);
    QTest::newRow("movie with year and studio")
        << movie(1995, QStringLiteral("Warner")) << false << qint64(0) << 1.0
        << QByteArray(R"x({"details":"Heat (1995)","state":"Warner","status_display_type":2,"type":3})x");
    QTest::newRow("movie without year or studio")
        << movie(std::nullopt, std::nullopt) << false << qint64(0) << 1.0
        << QByteArray(R"x({"details":"Heat","status_display_type":2,"type":3})x");
    QTest::newRow("episode without number")
        << episode("11", std::nullopt) << false << qint64(0) << 1.0
        << QByteArray(R"x({"details":"A Show","state":"The Reveal","status_display_type":2,"type":3})x");
    // 60 minutes of 100 played at double speed: started 30 minutes ago, ends in 20.
    QTest::newRow("double speed, 40 minutes left")
        << movie(1995, std::nullopt) << true << 60 * kMinute << 2.0
        << QByteArray(R"x({"details":"Heat (1995)","status_display_type":2,)x"
                      R"x("timestamps":{"end":1700001200,"start":1699998200},"type":3})x");
  }
  void activityFields() {
    QFETCH(PlexMetadata, item);
    QFETCH(bool, playing);
    QFETCH(qint64, positionMs);
    QFETCH(double, speed);
    QFETCH(QByteArray, expected);
    const qint64 now = 1'700'000'000'000;
    const json activity = DiscordRPCService::buildActivity(item, playing ? std::optional<qint64>(now - 5000) : std::nullopt,
                                                           now, item.duration, positionMs, speed, std::nullopt);
    QCOMPARE(QByteArray::fromStdString(activity.dump()), expected);
  }

  // Paused: no timestamps; resumed: start and end from the last reported position.
  void pauseAndResume() {
    Presence p;
    p.service->startPlayback(movie(1995, {}), nullptr);
    p.connect();
    p.service->updatePosition(std::chrono::milliseconds(10 * kMinute));
    p.service->pausePlayback();
    QTRY_VERIFY(!p.activities().isEmpty() && !p.activities().last().contains("timestamps"));
    const int before = int(p.activities().size());
    p.service->resumePlayback();
    QTRY_COMPARE(p.activities().size(), before + 1);
    const qint64 nowSeconds = p.clock.nowMs() / 1000;
    QCOMPARE(p.activities().last()["timestamps"]["start"].get<qint64>(), nowSeconds - 600);
    QCOMPARE(p.activities().last()["timestamps"]["end"].get<qint64>(), nowSeconds + 5400);
  }

  // A jump of more than 5 s refreshes, but not twice within a second; progress never does.
  void seeksRefresh() {
    Presence p;
    p.service->startPlayback(movie(1995, {}), nullptr);
    p.connect();
    p.clock.advance(200ms);
    QTRY_COMPARE(p.activities().size(), 2);
    auto report = [&](qint64 minutes, std::chrono::milliseconds later) {
      p.clock.advance(later);
      p.service->updatePosition(std::chrono::milliseconds(minutes * kMinute));
      QCoreApplication::processEvents();
    };
    report(10, 2s);  // a jump from 0
    QTRY_COMPARE(p.activities().size(), 3);
    report(30, 2s);
    QTRY_COMPARE(p.activities().size(), 4);
    report(50, 500ms);
    report(50, 250ms);  // ordinary progress
    QCOMPARE(p.activities().size(), 4);
    report(10, 600ms);
    QTRY_COMPARE(p.activities().size(), 5);
  }

  // A client that goes while Discord has not yet answered its handshake: the start that waits
  // for the answer ends all the same.
  void clientGoingDuringTheHandshakeEndsItsStart() {
    Presence p;
    p.discord.answerReady = false;
    auto client = std::make_unique<DiscordIpcClient>(QStringLiteral("1234567890123456789"), p.runtime.path(), ::getuid());
    const auto start = startTask(client->initialize());
    QTRY_COMPARE(p.discord.frames().size(), 1);  // the handshake
    QVERIFY(!start->done);
    client.reset();
    QTRY_VERIFY(start->done);
  }

  // Discord quits: logged, and 30 s later a new client connects; while Discord is missing
  // every attempt waits another 30 s.
  void reconnectsEvery30Seconds() {
    Presence p;
    p.connect();
    p.discord.stop();
    QTRY_VERIFY(!p.service->isConnected());
    QVERIFY(logged("Discord RPC disconnected"));
    p.clock.advance(30s);
    QTRY_VERIFY(logged("Failed to initialize Discord RPC"));
    QVERIFY(p.discord.start(p.socketPath()));
    p.clock.advance(29s);
    QCoreApplication::processEvents();
    QCOMPARE(p.discord.connectionCount(), 1);
    p.clock.advance(1s);
    QTRY_VERIFY(p.service->isConnected());
    QCOMPARE(p.discord.connectionCount(), 2);
  }

  // Only a socket of this user, directly in the runtime folder, is used: not one owned by
  // someone else, not a link to a socket elsewhere.
  static bool canGiveFilesAway() {
    if (::geteuid() != 0) return false;
    QTemporaryFile probe;
    return probe.open() && ::chown(QFile::encodeName(probe.fileName()).constData(), 65534, 65534) == 0;
  }
  void foreignSocketsRefused_data() {
    QTest::addColumn<QString>("kind");
    // Only where this user can give a file away (root, and 65534 mapped: not so as root of a
    // user namespace that maps itself alone).
    if (canGiveFilesAway()) QTest::newRow("owned by another user") << "foreign";
    // Without the rights to give a socket away: this user's socket, seen by another user.
    QTest::newRow("owned by someone else than the service's user") << "other user";
    QTest::newRow("link to a socket elsewhere") << "link";
  }
  void foreignSocketsRefused() {
    QFETCH(QString, kind);
    QTemporaryDir elsewhere;
    const bool foreign = kind == QLatin1String("foreign");
    const bool otherUser = kind == QLatin1String("other user");
    Presence p(QString(), foreign || otherUser, otherUser ? ::getuid() + 1 : ::getuid());
    if (foreign) {
      QVERIFY(::chown(QFile::encodeName(p.socketPath()).constData(), 65534, 65534) == 0);
    } else if (otherUser) {
      QVERIFY(QFileInfo(p.socketPath()).exists());
    } else {
      QVERIFY(p.discord.start(QDir(elsewhere.path()).filePath("discord-ipc-0")));
      QVERIFY(QFile::link(QDir(elsewhere.path()).filePath("discord-ipc-0"), p.socketPath()));
    }
    wait(p.service->setEnabled(true));
    QCoreApplication::processEvents();
    QCOMPARE(p.discord.connectionCount(), 0);
    QVERIFY(!p.service->isConnected());
  }

  // The poster: copied from the media server to the https upload endpoint once per server
  // and path within the hour; only an https answer of bounded length is shown.
  void posterUpload() {
    FakeHttpServer upload;
    upload.enableTls(TestTls::serverConfiguration());
    QVERIFY(upload.start());
    QByteArray answer = "https://files.example/poster-abc.jpg\n";
    upload.route("POST", "/resources/internals/api.php", [&](const HttpRequest&) { return HttpResponse::text(answer); });
    const QByteArray picture = QByteArray("JFIF-poster-bytes").repeated(30);
    FakeHttpServer media;
    QVERIFY(media.start());
    media.route("GET", "/library/metadata/50/thumb/1", [&](const HttpRequest& request) {
      if (request.query().queryItemValue("X-Plex-Token") != QLatin1String("tok")) return HttpResponse::text("", 401);
      return HttpResponse{200, picture, "image/jpeg", {}};
    });
    auto client = [&](const QString& serverId) {
      return std::make_unique<PlexClient>(plexConfig(media.baseUrl().toString(), "tok"), nullptr, QStringList{},
                                          serverId, "Server");
    };
    auto living = client("living-room");
    auto attic = client("attic");
    Presence p(QStringLiteral("https://%1:%2").arg(TestTls::aliasHost()).arg(upload.port()));
    p.connect();
    p.clock.advance(200ms);  // past the wait after READY, with nothing playing yet

    p.service->startPlayback(episode("11", 3), living.get());
    QTRY_VERIFY(p.service->uploadedPoster().has_value());
    QCOMPARE(*p.service->uploadedPoster(), QStringLiteral("https://files.example/poster-abc.jpg"));
    QTRY_VERIFY(!p.activities().isEmpty() && p.activities().last().contains("assets"));
    QVERIFY(p.activities().last()["assets"] ==
            (json{{"large_image", "https://files.example/poster-abc.jpg"}, {"large_text", "A Show"}}));
    const auto posts = upload.requestsTo("/resources/internals/api.php");
    QCOMPARE(posts.size(), 1);
    QVERIFY(posts[0].secure);
    const QByteArray body = posts[0].body;
    QVERIFY(body.contains("name=\"reqtype\"\r\n\r\nfileupload\r\n"));
    QVERIFY(body.contains("name=\"time\"\r\n\r\n1h\r\n"));
    QVERIFY(body.contains("name=\"fileToUpload\""));
    QVERIFY(body.contains(picture));

    // The next episode of the show within the hour: the cached address, no upload.
    p.service->startPlayback(episode("12", 4), living.get());
    QTRY_COMPARE(p.service->uploadedPoster(), std::optional<QString>("https://files.example/poster-abc.jpg"));
    QCOMPARE(upload.requestsTo("/resources/internals/api.php").size(), 1);

    // Another server's item with the same path gets its own upload; an answer that is not
    // an https address is never shown.
    answer = "http://files.example/plain.jpg";
    p.service->startPlayback(episode("11", 3), attic.get());
    QTRY_COMPARE(upload.requestsTo("/resources/internals/api.php").size(), 2);
    QTRY_VERIFY(logged("Thumbnail upload gave no usable address"));
    QVERIFY(!p.service->uploadedPoster());

    // After the hour the entry is stale and the poster is uploaded again.
    answer = "https://files.example/poster-new.jpg";
    p.clock.advance(3601s);
    p.service->startPlayback(episode("13", 5), living.get());
    QTRY_COMPARE(p.service->uploadedPoster(), std::optional<QString>("https://files.example/poster-new.jpg"));
    QCOMPARE(upload.requestsTo("/resources/internals/api.php").size(), 3);
  }

  void posterAnswerCheck_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://files.example/a.jpg" << true;
    QTest::newRow("plain http") << "http://files.example/a.jpg" << false;
    QTest::newRow("error text") << "Error: file too large" << false;
    QTest::newRow("credentials in the address") << "https://user:pw@files.example/a.jpg" << false;
    QTest::newRow("too long") << "https://files.example/" + QString(600, 'a') << false;
    QTest::newRow("no host") << "https:///a.jpg" << false;
  }
  void posterAnswerCheck() {
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QCOMPARE(DiscordRPCService::isAcceptablePosterUrl(answer), accepted);
  }

  // An upload endpoint that is not https is never used.
  void plainUploadEndpointUnused() {
    FakeHttpServer upload;
    QVERIFY(upload.start());
    FakeHttpServer media;
    QVERIFY(media.start());
    media.route("GET", "/library/metadata/50/thumb/1", HttpResponse{200, "bytes", "image/jpeg", {}});
    PlexClient client(plexConfig(media.baseUrl().toString(), "tok"), nullptr, {}, "srv", "Server");
    Presence p(upload.baseUrl().toString());
    p.connect();
    p.service->startPlayback(episode("11", 3), &client);
    QTRY_COMPARE(p.activities().size(), 1);
    QCOMPARE(media.requests().size(), 0);
    QCOMPARE(upload.requests().size(), 0);
  }
};

QTEST_GUILESS_MAIN(TestDiscordPresence)
#include "test_discord_presence.moc"
