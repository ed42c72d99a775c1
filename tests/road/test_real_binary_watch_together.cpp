// Two real programs (build/bin/orbel, each a process of its own with homes of its own) on one
// X display, driven by X key events alone, against fakes on loopback in this process: an account
// service that claims the PIN at once, one media server whose movie streams a generated clip,
// and a watch-together relay. One signs in with a PIN (the other, sharing the desktop's keyring,
// then starts signed in) and hosts a session from the home's watch-together
// button, the other joins with the session's code through the join dialog; the host plays the
// movie from its page and the guest's player follows; the host's pause, seek and resume reach the
// guest's real player (its own reports to the server say so, and its window shows the clip); the
// host leaves its player and the
// guest's player closes; the host's program goes away and the guest's page tells so. Every step
// waits for what the programs show or send; the pictures are kept as artefacts.
#include <QDir>
#include <QGuiApplication>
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
#include "wait_task.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::FakeRelayServer;
using testing_support::HttpRequest;

using namespace real_program;

namespace {

// The movie both programs play; its clip is long enough for a seek and a while of play.
const QString kMovie = QStringLiteral("100");
constexpr int kClipSeconds = 60;
// The join dialog's code field, in fractions of the window.
const QRectF kCodeField(0.36, 0.43, 0.28, 0.06);
// The watch-together page's session and participants cards.
const QRectF kSessionCards(0.25, 0.05, 0.5, 0.45);

// What one of the programs reported to the server about the movie, in order.
struct Report {
  QString state;
  qint64 timeMs = 0;
};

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
  QList<Report> reports(const QByteArray& client) const;
  bool reported(const QByteArray& client, const std::function<bool(const Report&)>& match) const;

  QTemporaryDir dir_;
  QByteArray clip_;
  FakeAccountService account_;
  FakePlexServer server_{QStringLiteral("token-srv-a")};
  FakeRelayServer relay_;
  Program host_, guest_;
  QByteArray hostClient_, guestClient_;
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
  server_.route("POST", "/playQueues", FakePlexServer::playQueue(7, json::array({movie}), 0));
  server_.route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, json::array({movie}), 0));
  account_.setResources(json::array({serverResource(QStringLiteral("Alpha"), QStringLiteral("srv-a"), server_)}));
  // Each program's PIN is claimed at its first check.
  account_.setPinClaim(1, account_.accountToken());

  QVERIFY(keyRepeatOff());
}

void TestRealBinaryWatchTogether::cleanupTestCase() {
  QVERIFY(guest_.stop());
  QVERIFY(host_.stop());
}

bool TestRealBinaryWatchTogether::startSignedIn(Program& program, const QString& name, bool signIn,
                                                QByteArray& client) {
  const QString home = dir_.filePath(name);
  // The light theme, and the deployment's relay address, as a stored setting overrides it.
  const bool stored = storeStartSettings(home, ThemeMode::light, [this](SettingsService&, PreferencesStore& prefs) {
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

void TestRealBinaryWatchTogether::hostAndGuestPlayTogether() {
  QVERIFY(startSignedIn(host_, QStringLiteral("host"), true, hostClient_));
  QVERIFY(startSignedIn(guest_, QStringLiteral("guest"), false, guestClient_));
  QVERIFY(hostClient_ != guestClient_);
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

  // The guest: the same way to the page, then Join Session, the code typed as the host reads
  // it out (in lower case), Enter.
  QVERIFY(guest_.activate());
  const QImage guestStart = guest_.press({"Up", "Right", "Return"}, guest_.shot(), offHome);
  QVERIFY(!guestStart.isNull());
  const QImage dialog = guest_.press({"Down", "Return"}, guestStart, drawnOver(guestStart, kCentreDialog));
  QVERIFY(!dialog.isNull());
  QStringList typed;
  for (const QChar c : code) typed << QString(c.toLower());
  guest_.keys(typed);
  const QImage filled = guest_.await(
      [&](const QImage& image) { return difference(part(image, kCodeField), part(dialog, kCodeField)) > 0.03; });
  QVERIFY(!filled.isNull());
  guest_.save("guest_2_join_dialog", filled);
  guest_.keys({"Return"});
  QTRY_COMPARE_WITH_TIMEOUT(relay_.roomMembers(code).size(), 2, kWait);
  const QString hostId = QStringLiteral("wt-") + code;
  QString guestId;
  for (const QString& id : relay_.roomMembers(code))
    if (id != hostId) guestId = id;
  // The host's answer to the guest's join, then the guest's page with both.
  QTRY_VERIFY_WITH_TIMEOUT(!relay_.payloadsTo(guestId).isEmpty(), kWait);
  const QImage joined = guest_.await([&](const QImage& image) { return difference(image, dialog) > 0.05; });
  QVERIFY(!joined.isNull());
  guest_.save("guest_3_joined", joined);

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
  QTRY_VERIFY_WITH_TIMEOUT(reported(hostClient_, playing), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(reported(guestClient_, playing), kWait);
  host_.save("host_7_playing", host_.shot());

  // Pause: the guest's player pauses.
  server_.clearRequests();
  host_.keys({"space"});
  const auto paused = [](const Report& r) { return r.state == QLatin1String("paused"); };
  QTRY_VERIFY_WITH_TIMEOUT(reported(hostClient_, paused), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(reported(guestClient_, paused), kWait);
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
  QTRY_VERIFY_WITH_TIMEOUT(reported(guestClient_, playing), kWait);
  const QList<Report> resumed = reports(guestClient_);
  const auto firstPlaying = std::find_if(resumed.begin(), resumed.end(), playing);
  QVERIFY2(firstPlaying->timeMs >= target - 1000,
           qPrintable(QStringLiteral("resumed at %1, sought %2").arg(firstPlaying->timeMs).arg(target)));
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

  // The host pauses once more, so its controls stay, and leaves its player with Escape: the
  // guest's player closes too, back on its watch-together page.
  QVERIFY(host_.activate());
  server_.clearRequests();
  host_.keys({"space"});
  QTRY_VERIFY_WITH_TIMEOUT(reported(hostClient_, paused), kWait);
  host_.keys({"Escape"});
  const auto stopped = [](const Report& r) { return r.state == QLatin1String("stopped"); };
  QTRY_VERIFY_WITH_TIMEOUT(reported(hostClient_, stopped), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(reported(guestClient_, stopped), kWait);
  QVERIFY(guest_.activate());
  const QImage guestBack = guest_.await(offHome);
  QVERIFY(!guestBack.isNull());
  guest_.save("guest_5_back_on_page", guestBack);

  // The host's program goes: the guest's session card says the host left.
  QVERIFY(host_.stop());
  const QImage told = guest_.await(
      [&](const QImage& image) { return difference(part(image, kSessionCards), part(guestBack, kSessionCards)) > 0.01; });
  QVERIFY(!told.isNull());
  guest_.save("guest_6_host_left", told);
}

QTEST_MAIN(TestRealBinaryWatchTogether)
#include "test_real_binary_watch_together.moc"
