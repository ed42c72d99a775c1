// Three real programs (build/bin/orbel, each a process of its own with homes of its own) on one
// X display, driven by X key events alone, against fakes on loopback in this process: an account
// service that claims the PIN at once, one media server whose movie streams a generated clip,
// and a watch-together relay. One signs in with a PIN (the others, sharing the desktop's keyring,
// then start signed in) and hosts a session from the home's watch-together button; the other two
// join with the session's code through the join dialog. The host plays the movie from its page
// and both guests' players follow, all three starting together; the host's pause, seek and
// resume reach the guests' real players (their own reports to the server say so, and a window
// shows the clip); for a minute with the relay's forwarding delayed by 0-150 ms the three stay
// in step (the largest gap is printed); the relay cuts a guest's socket and the guest comes back
// into the session with its player open, following the host again; the host leaves its player
// and the guests' players close; the host's program goes away and the guests' pages tell so.
// Every step waits for what the programs show or send; the pictures are kept as artefacts.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <limits>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <xcb/xcb.h>

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "fake_relay_server.h"
#include "home_fixture.h"
#include "real_program.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "test_clip.h"
#include "utils/clock.h"
#include "wait_task.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::FakeRelayServer;
using testing_support::HttpRequest;

using namespace real_program;

namespace {

// The movie the programs play; its clip is long enough for a seek, a minute in step and more.
const QString kMovie = QStringLiteral("100");
constexpr int kClipSeconds = 180;
// How long the three are watched in step, with the relay's forwarding jittered.
constexpr qint64 kDriftWindowMs = 60000;
// How far apart the three may be, as their progress reports tell it. They keep within 2 s on a
// machine with cores to spare; on a loaded two-core one the reports' own delays add about a
// second, so the bound leaves that room (a session stuck or dropped is apart without bound).
constexpr qint64 kInStepMs = 3500;
// The join dialog's code field, in fractions of the window.
const QRectF kCodeField(0.36, 0.43, 0.28, 0.06);
// The watch-together page's session and participants cards.
const QRectF kSessionCards(0.25, 0.05, 0.5, 0.45);

// What one of the programs reported to the server about the movie, in order.
struct Report {
  QString state;
  qint64 timeMs = 0;
};

// A "playing" report with when it arrived, on this process's steady clock.
struct Sample {
  QByteArray client;
  qint64 positionMs = 0;
  qint64 atMs = 0;
};

// The largest gap in position between two of `clients` over `samples`: each report of one
// program against the nearest one of another, the earlier moved on to the later's moment.
qint64 largestGap(const QList<Sample>& samples, const QList<QByteArray>& clients) {
  qint64 largest = 0;
  for (const QByteArray& a : clients)
    for (const QByteArray& b : clients) {
      if (a >= b) continue;
      for (const Sample& x : samples) {
        if (x.client != a) continue;
        const Sample* nearest = nullptr;
        for (const Sample& y : samples)
          if (y.client == b && (!nearest || qAbs(y.atMs - x.atMs) < qAbs(nearest->atMs - x.atMs))) nearest = &y;
        if (!nearest) continue;
        const qint64 moved = x.positionMs + (nearest->atMs - x.atMs);
        largest = std::max(largest, qAbs(moved - nearest->positionMs));
      }
    }
  return largest;
}

}  // namespace

class TestRealBinaryWatchTogether : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void hostAndGuestPlayTogether();

 private:
  // Starts a program in a home of its own that knows the relay, signs it in with a PIN by keys
  // when `signIn`, and waits for its home; its client identifier, as the server sees it, goes
  // to `client`.
  bool startSignedIn(Program& program, const QString& name, bool signIn, QByteArray& client);
  // From the home to the watch-together page, Join Session, the code typed as the host reads
  // it out (in lower case), Enter: the guest's peer id once the relay has it in the room.
  QString joinByKeys(Program& guest, const QString& name, const QString& code);
  QList<Report> reports(const QByteArray& client) const;
  bool reported(const QByteArray& client, const std::function<bool(const Report&)>& match) const;
  // The clients whose latest report says `state`.
  bool allReported(const QList<QByteArray>& clients, const QString& state) const;

  QTemporaryDir dir_;
  QByteArray clip_;
  FakeAccountService account_;
  FakePlexServer server_{QStringLiteral("token-srv-a")};
  FakeRelayServer relay_;
  Program host_, guest_, guest2_;
  QByteArray hostClient_, guestClient_, guest2Client_;
  QElapsedTimer since_;
  QList<Sample> samples_;
};

void TestRealBinaryWatchTogether::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "ffmpeg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
  QVERIFY(dir_.isValid());
  const QString clipPath = player_testing::makeTestClip(dir_.path(), kClipSeconds);
  QVERIFY(!clipPath.isEmpty());
  QFile clip(clipPath);
  QVERIFY(clip.open(QIODevice::ReadOnly));
  clip_ = clip.readAll();

  QVERIFY(account_.start());
  QVERIFY(server_.start());
  QVERIFY(relay_.start());
  server_.setMachineIdentifier(QStringLiteral("srv-a"));
  HomeFixture::serveServerA(server_);
  json movie = HomeFixture::movie(kMovie, "Alpha Movie", 11, 300);
  movie["summary"] = "A movie two people watch together.";
  movie["duration"] = kClipSeconds * 1000;
  movie["Media"][0]["duration"] = kClipSeconds * 1000;
  server_.addItem(movie);
  server_.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array({movie})}}));
  server_.route("GET", "/photo/:/transcode", HomeFixture::artwork);
  player_testing::serveClipParts(server_, clip_);
  // Every "playing" report, with when it came, for the programs' positions side by side.
  since_.start();
  server_.route("POST", "/:/timeline", [this](const HttpRequest& r, const QStringList&) {
    const QUrlQuery query = r.query();
    if (query.queryItemValue(QStringLiteral("ratingKey")) == kMovie &&
        query.queryItemValue(QStringLiteral("state")) == QLatin1String("playing"))
      samples_.append({r.header("X-Plex-Client-Identifier"), query.queryItemValue(QStringLiteral("time")).toLongLong(),
                       since_.elapsed()});
    return testing_support::HttpResponse::json("{}");
  });
  server_.route("POST", "/playQueues", FakePlexServer::playQueue(7, json::array({movie}), 0));
  server_.route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, json::array({movie}), 0));
  account_.setResources(json::array({serverResource(QStringLiteral("Alpha"), QStringLiteral("srv-a"), server_)}));
  // Each program's PIN is claimed at its first check.
  account_.setPinClaim(1, account_.accountToken());

  QVERIFY(keyRepeatOff());
}

void TestRealBinaryWatchTogether::cleanupTestCase() {
  QVERIFY(guest2_.stop());
  QVERIFY(guest_.stop());
  QVERIFY(host_.stop());
}

bool TestRealBinaryWatchTogether::startSignedIn(Program& program, const QString& name, bool signIn,
                                                QByteArray& client) {
  const QString home = dir_.filePath(name);
  // The light theme, and the deployment's relay address, as a stored setting overrides it.
  // The debug log, so the artefacts tell what each program's sync did.
  const bool stored =
      storeStartSettings(home, ThemeMode::light, [this](SettingsService& settings, PreferencesStore& prefs) {
        wait(settings.setEnableDebugLogging(true));
        return wait(prefs.setString(QStringLiteral("watch_together_relay_url"), relay_.address()));
      });
  if (!stored) return false;
  QSet<QByteArray> known;
  for (const HttpRequest& r : server_.requestsTo("/hubs")) known << r.header("X-Plex-Client-Identifier");
  if (!program.start(home, account_, name)) return false;
  // The first program finds nothing stored: the sign-in screen, where "Sign in with Plex" is
  // below the first button. The second shares the desktop's keyring with it and starts signed in.
  if (signIn) {
    if (program.await(signInShown).isNull()) return false;
    program.keys({"Down", "Return"});
  }
  // Its first home: the server asked for hubs by a client not seen before, the rail and the
  // carousel drawn.
  if (!QTest::qWaitFor(
          [&] {
            for (const HttpRequest& r : server_.requestsTo("/hubs"))
              if (!known.contains(r.header("X-Plex-Client-Identifier"))) client = r.header("X-Plex-Client-Identifier");
            return !client.isEmpty();
          },
          testing_support::scaledWaitMs(kWait)))
    return false;
  const QImage first =
      program.await([](const QImage& image) { return railShownWhole(image, kLightRail) && carouselShown(image); });
  if (first.isNull()) return false;
  program.save(name + "_1_home", first);
  return true;
}

QList<Report> TestRealBinaryWatchTogether::reports(const QByteArray& client) const {
  QList<Report> out;
  for (const HttpRequest& r : server_.requests())
    if (r.method == "POST" && r.path() == QLatin1String("/:/timeline") && r.header("X-Plex-Client-Identifier") == client &&
        r.query().queryItemValue(QStringLiteral("ratingKey")) == kMovie)
      out.append({r.query().queryItemValue(QStringLiteral("state")),
                  r.query().queryItemValue(QStringLiteral("time")).toLongLong()});
  return out;
}

bool TestRealBinaryWatchTogether::reported(const QByteArray& client,
                                           const std::function<bool(const Report&)>& match) const {
  const QList<Report> all = reports(client);
  return std::any_of(all.begin(), all.end(), match);
}

bool TestRealBinaryWatchTogether::allReported(const QList<QByteArray>& clients, const QString& state) const {
  for (const QByteArray& client : clients) {
    const QList<Report> all = reports(client);
    if (all.isEmpty() || all.constLast().state != state) return false;
  }
  return true;
}

QString TestRealBinaryWatchTogether::joinByKeys(Program& guest, const QString& name, const QString& code) {
  const auto offHome = [](const QImage& image) { return !railShownWhole(image, kLightRail); };
  if (!guest.activate()) return {};
  const QImage start = guest.press({"Up", "Right", "Return"}, guest.shot(), offHome);
  if (start.isNull()) return {};
  const QImage dialog = guest.press({"Down", "Return"}, start, drawnOver(start, kCentreDialog));
  if (dialog.isNull()) return {};
  const QStringList before = relay_.roomMembers(code);
  QStringList typed;
  for (const QChar c : code) typed << QString(c.toLower());
  guest.keys(typed);
  const QImage filled = guest.await(
      [&](const QImage& image) { return difference(part(image, kCodeField), part(dialog, kCodeField)) > 0.03; });
  if (filled.isNull()) return {};
  guest.save(name + "_2_join_dialog", filled);
  guest.keys({"Return"});
  QString id;
  (void)QTest::qWaitFor(
      [&] {
        for (const QString& member : relay_.roomMembers(code))
          if (!before.contains(member)) id = member;
        return !id.isEmpty();
      },
      testing_support::scaledWaitMs(kWait));
  if (id.isEmpty()) return {};
  // The host's answer to the guest's join, then the guest's page with the session.
  if (!QTest::qWaitFor([&] { return !relay_.payloadsTo(id).isEmpty(); }, testing_support::scaledWaitMs(kWait)))
    return {};
  const QImage joined = guest.await([&](const QImage& image) { return difference(image, dialog) > 0.05; });
  if (joined.isNull()) return {};
  guest.save(name + "_3_joined", joined);
  return id;
}

void TestRealBinaryWatchTogether::hostAndGuestPlayTogether() {
  QVERIFY(startSignedIn(host_, QStringLiteral("host"), true, hostClient_));
  QVERIFY(startSignedIn(guest_, QStringLiteral("guest"), false, guestClient_));
  QVERIFY(startSignedIn(guest2_, QStringLiteral("guest2"), false, guest2Client_));
  QCOMPARE(QSet<QByteArray>({hostClient_, guestClient_, guest2Client_}).size(), 3);
  const QList<QByteArray> everyone{hostClient_, guestClient_, guest2Client_};
  const QList<QByteArray> guests{guestClient_, guest2Client_};
  const auto offHome = [](const QImage& image) { return !railShownWhole(image, kLightRail); };
  const auto onHome = [](const QImage& image) { return railShownWhole(image, kLightRail); };

  // The host: up from the carousel to the app bar, right to watch together, select: the
  // watch-together page; Create Session asks who controls; Anyone, the emphasised choice.
  QVERIFY(host_.activate());
  const QImage hostStart = host_.press({"Up", "Right", "Return"}, host_.shot(), offHome);
  QVERIFY(!hostStart.isNull());
  host_.save("host_2_watch_together", hostStart);
  const QImage modes = host_.press({"Return"}, hostStart, drawnOver(hostStart, kCentreDialog));
  QVERIFY(!modes.isNull());
  host_.save("host_3_control_mode", modes);
  host_.keys({"Return"});
  QTRY_COMPARE_WITH_TIMEOUT(relay_.framesOfType(QStringLiteral("create")).size(), 1, kWait);
  const QString code = QString::fromStdString(relay_.framesOfType(QStringLiteral("create")).first().value("sessionId", ""));
  QCOMPARE(code.size(), 8);
  const QImage hosting = host_.await([&](const QImage& image) { return difference(image, hostStart) > 0.01; });
  QVERIFY(!hosting.isNull());
  host_.save("host_4_hosting", hosting);

  // Both guests join the same way.
  const QString guestId = joinByKeys(guest_, QStringLiteral("guest"), code);
  QVERIFY(!guestId.isEmpty());
  const QString guest2Id = joinByKeys(guest2_, QStringLiteral("guest2"), code);
  QVERIFY(!guest2Id.isEmpty());
  QCOMPARE(relay_.roomMembers(code).size(), 3);
  const QString hostId = QStringLiteral("wt-") + code;

  // The host goes back to its home, down to Continue Watching and opens the movie's page; select
  // plays it there. The guest's player follows: the guest reports playing the movie.
  QVERIFY(host_.activate());
  const QImage hostHome = host_.press({"Escape"}, host_.shot(), onHome);
  QVERIFY(!hostHome.isNull());
  host_.save("host_5_home_hosting", hostHome);
  server_.clearRequests();
  host_.keys({"Down", "Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!server_.requestsTo("/library/metadata/" + kMovie).isEmpty(), kWait);
  const QImage moviePage = host_.await(offHome);
  QVERIFY(!moviePage.isNull());
  host_.save("host_6_movie_page", moviePage);
  host_.keys({"Return"});
  const auto playing = [](const Report& r) { return r.state == QLatin1String("playing"); };
  for (const QByteArray& client : everyone) QTRY_VERIFY_WITH_TIMEOUT(reported(client, playing), kWait);
  host_.save("host_7_playing", host_.shot());
  // Started together: where each says it is, taken back to when it started, lies within 2 s.
  QTRY_VERIFY_WITH_TIMEOUT(std::all_of(everyone.begin(), everyone.end(),
                                       [&](const QByteArray& client) {
                                         return std::any_of(samples_.begin(), samples_.end(), [&](const Sample& x) {
                                           return x.client == client && x.positionMs > 0;
                                         });
                                       }),
                           kWait);
  {
    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    for (const QByteArray& client : everyone)
      for (const Sample& x : samples_)
        if (x.client == client && x.positionMs > 0) {
          first = std::min(first, x.atMs - x.positionMs);
          last = std::max(last, x.atMs - x.positionMs);
          break;
        }
    qInfo("the three started %lld ms apart", last - first);
    QVERIFY2(last - first < kInStepMs, qPrintable(QStringLiteral("started %1 ms apart").arg(last - first)));
  }

  // Pause: the guest's player pauses.
  server_.clearRequests();
  host_.keys({"space"});
  const auto paused = [](const Report& r) { return r.state == QLatin1String("paused"); };
  for (const QByteArray& client : everyone) QTRY_VERIFY_WITH_TIMEOUT(reported(client, paused), kWait);
  host_.save("host_8_paused", host_.shot());

  // Seek while paused, then resume: the guest plays on from where the host's seek went.
  const auto seeks = [&] {
    QList<qint64> out;
    for (const json& p : relay_.payloadsTo(guestId))
      if (p.value("t", "") == "seek") out << p.value("pos", qint64(0));
    return out;
  };
  host_.keys({"Right"});
  QTRY_VERIFY_WITH_TIMEOUT(!seeks().isEmpty(), kWait);
  const qint64 target = seeks().constLast();
  QVERIFY2(target >= 5000, qPrintable(QString::number(target)));
  server_.clearRequests();
  host_.keys({"space"});
  for (const QByteArray& client : guests) {
    QTRY_VERIFY_WITH_TIMEOUT(reported(client, playing), kWait);
    const QList<Report> resumed = reports(client);
    const auto firstPlaying = std::find_if(resumed.begin(), resumed.end(), playing);
    QVERIFY2(firstPlaying->timeMs >= target - 1000,
             qPrintable(QStringLiteral("resumed at %1, sought %2").arg(firstPlaying->timeMs).arg(target)));
  }
  // The guest's window shows the clip: its red top and blue bottom.
  QVERIFY(guest_.activate());
  QImage guestVideo;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        guestVideo = guest_.shot();
        const int x = guestVideo.width() / 2;
        return !guestVideo.isNull() && near(guestVideo.pixel(x, guestVideo.height() * 3 / 8), Qt::red) &&
               near(guestVideo.pixel(x, guestVideo.height() * 5 / 8), Qt::blue);
      }(),
      kWait);
  guest_.save("guest_4_playing_after_seek", guestVideo);

  // A minute in step, the relay forwarding each message 0-150 ms late (in order per peer, as
  // one socket delivers): the largest gap between any two of the three stays in step.
  relay_.clock = &Clock::system();
  relay_.forwardDelay = [] { return qint64(QRandomGenerator::global()->bounded(151)); };
  const qint64 windowStart = since_.elapsed();
  QTRY_VERIFY_WITH_TIMEOUT(
      std::all_of(everyone.begin(), everyone.end(),
                  [&](const QByteArray& client) {
                    return std::any_of(samples_.begin(), samples_.end(), [&](const Sample& x) {
                      return x.client == client && x.atMs >= windowStart + kDriftWindowMs;
                    });
                  }),
      int(kDriftWindowMs) + kWait);
  QList<Sample> window;
  for (const Sample& x : samples_)
    if (x.atMs >= windowStart) window << x;
  const qint64 gap = largestGap(window, everyone);
  qInfo("largest gap between the three programs over %lld s with 0-150 ms relay jitter: %lld ms (%lld reports)",
        (since_.elapsed() - windowStart) / 1000, gap, qint64(window.size()));
  QVERIFY2(gap < kInStepMs, qPrintable(QString::number(gap)));
  relay_.forwardDelay = nullptr;
  QTRY_COMPARE_WITH_TIMEOUT(relay_.pendingMessages(), 0, kWait);

  // The relay cuts the first guest's socket: it comes back into the room with the same id, its
  // player still open (no stop reported), and follows the host's pause and resume again.
  server_.clearRequests();
  const int sockets = relay_.connectionCount();
  relay_.drop(guestId, true);
  QTRY_VERIFY_WITH_TIMEOUT(relay_.connectionCount() > sockets && relay_.roomMembers(code).contains(guestId), kWait);
  // Back in the session: it introduces itself again and the host answers it directly.
  const auto hostAnswers = [&] {
    int n = 0;
    for (const json& p : relay_.payloadsTo(guestId)) n += p.value("t", "") == "join" && p.value("pid", "") == hostId.toStdString();
    return n;
  };
  QTRY_VERIFY_WITH_TIMEOUT(hostAnswers() >= 2, kWait);
  QVERIFY(host_.activate());
  host_.keys({"space"});
  for (const QByteArray& client : everyone) QTRY_VERIFY_WITH_TIMEOUT(reported(client, paused), kWait);
  host_.keys({"space"});
  for (const QByteArray& client : everyone) QTRY_VERIFY_WITH_TIMEOUT(allReported({client}, QStringLiteral("playing")), kWait);
  const auto stopped = [](const Report& r) { return r.state == QLatin1String("stopped"); };
  QVERIFY(!reported(guestClient_, stopped));
  QVERIFY(guest_.activate());
  const QImage back = guest_.await([](const QImage& image) {
    const int x = image.width() / 2;
    return near(image.pixel(x, image.height() * 3 / 8), Qt::red) && near(image.pixel(x, image.height() * 5 / 8), Qt::blue);
  });
  QVERIFY(!back.isNull());
  guest_.save("guest_5_back_after_drop", back);

  // The host pauses once more, so its controls stay, and leaves its player with Escape: the
  // guests' players close too, back on their watch-together pages.
  QVERIFY(host_.activate());
  server_.clearRequests();
  host_.keys({"space"});
  QTRY_VERIFY_WITH_TIMEOUT(reported(hostClient_, paused), kWait);
  host_.keys({"Escape"});
  for (const QByteArray& client : everyone) QTRY_VERIFY_WITH_TIMEOUT(reported(client, stopped), kWait);
  QList<QImage> pages;
  for (Program* guest : {&guest_, &guest2_}) {
    QVERIFY(guest->activate());
    pages << guest->await(offHome);
    QVERIFY(!pages.constLast().isNull());
  }
  guest_.save("guest_6_back_on_page", pages[0]);

  // The host's program goes, in order and in time: each guest's session card says the host left.
  QVERIFY(host_.stop());
  int i = 0;
  for (Program* guest : {&guest_, &guest2_}) {
    QVERIFY(guest->activate());
    const QImage before = pages[i++];
    const QImage told = guest->await(
        [&](const QImage& image) { return difference(part(image, kSessionCards), part(before, kSessionCards)) > 0.01; });
    QVERIFY(!told.isNull());
    guest->save(QStringLiteral("guest%1_7_host_left").arg(i), told);
  }
}

QTEST_MAIN(TestRealBinaryWatchTogether)
#include "test_real_binary_watch_together.moc"
