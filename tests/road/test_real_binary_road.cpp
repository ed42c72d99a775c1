// The real program (build/bin/orbel, a process of its own) driven by X key events alone, as a
// user at a keyboard drives it, against fakes on loopback in this process: an account service
// whose PIN is claimed after a few checks and whose home has a PIN-protected user, and two
// media servers with hubs, a movie that streams a generated clip and a show with seasons.
// Progress is read from what the fakes receive and from the window's pixels; the pictures
// are kept as artefacts. One road, in steps: sign in with the QR code's PIN, home with rows
// of both servers; a movie's page into the player (the clip's colours on screen) and back;
// a show's page, a season, an episode's menu and its file sheet, in the light theme and then,
// after a restart that keeps the account, in the dark one; a switch to the protected home user
// with its PIN; sign-out, after which the keyring holds no token.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <xcb/xcb.h>

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "home_fixture.h"
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "signin_test_util.h"
#include "test_clip.h"
#include "wait_task.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;

namespace {

// Every wait ends on what it waits for; the bound only stops a broken run, and is wide enough
// for two busy cores.
constexpr int kWait = 60000;
const QString kArtifacts = QStringLiteral(ORBEL_ARTIFACT_DIR);

QByteArray runTool(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(20000)) {
    tool.kill();
    tool.waitForFinished();
    return {};
  }
  return tool.readAllStandardOutput();
}

bool near(QRgb pixel, QColor wanted, int tolerance = 60) {
  const QColor c(pixel);
  return qAbs(c.red() - wanted.red()) <= tolerance && qAbs(c.green() - wanted.green()) <= tolerance &&
         qAbs(c.blue() - wanted.blue()) <= tolerance;
}

// The share of pixels that differ between two pictures of one size (1 when the sizes differ).
double difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1.0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  qint64 differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) differing += p[col] != q[col];
  }
  return double(differing) / (double(x.width()) * x.height());
}

int count(const QList<HttpRequest>& requests, const std::function<bool(const HttpRequest&)>& match) {
  return int(std::count_if(requests.begin(), requests.end(), match));
}

bool isTimeline(const HttpRequest& r, const QString& key, const QString& state) {
  return r.method == "POST" && r.path() == QLatin1String("/:/timeline") &&
         r.query().queryItemValue(QStringLiteral("ratingKey")) == key &&
         r.query().queryItemValue(QStringLiteral("state")) == state;
}

// The program as its own process on this test's X display, bus and keyring, with homes of its
// own; keys go to its window through XTest (xdotool), pictures come from the X server.
class Program {
 public:
  bool start(const QString& home, const FakeAccountService& account) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.remove("QT_QPA_PLATFORM");
    env.insert("ORBEL_ACCOUNT_API_BASE", account.accountApiBase());
    env.insert("ORBEL_CLIENTS_API_BASE", account.clientsApiBase());
    env.insert("ORBEL_SIGNIN_PAGE_URL", account.signInPageUrl());
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(home);
    // The program's own log goes beside the pictures.
    QDir().mkpath(kArtifacts);
    process_.setStandardOutputFile(QDir(kArtifacts).filePath("orbel.log"), QIODevice::Append);
    process_.setStandardErrorFile(QDir(kArtifacts).filePath("orbel.log"), QIODevice::Append);
    process_.start(QStringLiteral(ORBEL_BIN_DIR "/orbel"), {});
    if (!process_.waitForStarted()) return false;
    const QString pid = QString::number(process_.processId());
    window_.clear();
    (void)QTest::qWaitFor(
        [&] {
          window_ = QString::fromLatin1(runTool("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Orbel$"}))
                        .section('\n', 0, 0)
                        .trimmed();
          return !window_.isEmpty() || process_.state() != QProcess::Running;
        },
        kWait);
    if (window_.isEmpty()) return false;
    // No window manager gives the keyboard to the window: the test does, as a click would.
    return QTest::qWaitFor(
        [&] {
          runTool("xdotool", {"windowfocus", window_});
          return QString::fromLatin1(runTool("xdotool", {"getwindowfocus"})).trimmed() == window_;
        },
        kWait);
  }

  // A termination request closes the window as the user would.
  bool stop() {
    if (process_.state() == QProcess::NotRunning) return true;
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, kWait))
      return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    process_.kill();
    process_.waitForFinished();
    return false;
  }

  bool running() const { return process_.state() == QProcess::Running; }

  // Key names as X names them ("Down", "Return", "Escape", "Menu", "0").
  void keys(const QStringList& names) {
    QStringList args{"key", "--delay", "40"};
    args += names;
    runTool("xdotool", args);
  }

  QImage shot() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(WId(window_.toULongLong())).toImage() : QImage();
  }

  // Waits until the window shows the same picture (all but a few pixels: a progress mark, a
  // text cursor) for a moment: transitions and loading have ended and keys go where they show.
  QImage settled() const {
    QImage last = shot();
    QElapsedTimer quiet;
    quiet.start();
    const bool quieted = QTest::qWaitFor(
        [&] {
          const QImage now = shot();
          if (difference(now, last) > 0.001) {
            last = now;
            quiet.restart();
            return false;
          }
          return quiet.elapsed() >= 250;
        },
        kWait);
    if (!quieted) qWarning("the window kept changing");
    return last;
  }

  QString save(const QString& name, const QImage& image) const {
    QDir().mkpath(kArtifacts);
    const QString path = QDir(kArtifacts).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
  }

 private:
  QProcess process_;
  QString window_;
};

}  // namespace

class TestRealBinaryRoad : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void signInWithThePinToTheHomeOfBothServers();
  void movieIntoThePlayerAndBack();
  void showSeasonEpisodeMenuAndFileSheet_data();
  void showSeasonEpisodeMenuAndFileSheet();
  void switchToTheProtectedUserThenSignOut();

 private:
  void serveServers();
  void storeTheme(ThemeMode mode);
  // Opens the card `card` of home row `row` (1: Continue Watching, under the carousel at 0)
  // and waits until its page asked a server for `ratingKey` and has settled: that server.
  FakePlexServer* openFromHome(int row, int card, const QString& ratingKey);
  bool backToHome();
  bool leavePlayer(const QString& ratingKey);
  std::optional<QString> storedToken() {
    CredentialStore keyring;
    return wait(keyring.read(StorageService::kPlexToken));
  }

  QTemporaryDir dir_;
  QByteArray clip_;
  FakeAccountService account_;
  FakePlexServer a_;
  FakePlexServer b_;
  Program orbel_;
  // The home row with the focus: 0 the carousel, 1 Continue Watching, then the hubs.
  int row_ = 0;
};

void TestRealBinaryRoad::serveServers() {
  // Both servers' libraries and on-deck items as the home tests serve them, with artwork.
  HomeFixture::serveServerA(a_);
  HomeFixture::serveServerB(b_);
  // Server A's movie streams the clip.
  json alpha = HomeFixture::movie("100", "Alpha Movie", 11);
  alpha["summary"] = "A movie that plays a red and blue clip.";
  alpha["duration"] = 10000;
  alpha["Media"][0]["duration"] = 10000;
  a_.addItem(alpha);
  player_testing::serveClipParts(a_, clip_);
  a_.route("POST", "/playQueues", FakePlexServer::playQueue(7, json::array({alpha}), 0));
  a_.route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, json::array({alpha}), 0));
  const json bravo = HomeFixture::movie("100", "Bravo Movie", 13);
  b_.addItem(bravo);
  // Each server: its recently added movies, then a TV hub with a show of two seasons, the
  // first with three episodes. The servers' rows follow each other in the order the servers
  // answered, so both serve the show and the road takes it from whichever comes first.
  const json movies[] = {json::array({alpha, HomeFixture::movie("102", "Another Movie", 12)}),
                         json::array({bravo, HomeFixture::movie("104", "Bravo Two", 14)})};
  FakePlexServer* servers[] = {&a_, &b_};
  for (int i = 0; i < 2; ++i) {
    FakePlexServer& server = *servers[i];
    server.route("GET", "/photo/:/transcode", HomeFixture::artwork);
    json show = HomeFixture::withGuid(FakePlexServer::show("40", "Show A"), 21);
    show["summary"] = "Two seasons of road tests.";
    show["childCount"] = 2;
    show["leafCount"] = 3;
    server.addItem(show);
    json s1 = FakePlexServer::season("50", "40", 1), s2 = FakePlexServer::season("51", "40", 2);
    s1["parentTitle"] = s2["parentTitle"] = "Show A";
    s1["leafCount"] = 3;
    server.addItem(s1);
    server.addItem(s2);
    server.setChildren("40", json::array({s1, s2}));
    json episodes = json::array();
    for (int e = 1; e <= 3; ++e) {
      json episode = FakePlexServer::episode(QString::number(100 + e), "50", "40", e);
      episode["title"] = "Chapter " + std::to_string(e);
      episode["summary"] = "Things happen in chapter " + std::to_string(e) + ".";
      episode["parentTitle"] = "Season 1";
      episode["grandparentTitle"] = "Show A";
      server.addItem(episode);
      episodes.push_back(episode);
    }
    server.setChildren("50", episodes);
    server.setChildren("51", json::array());
    server.route("GET", "/hubs",
                 FakePlexServer::container(
                     {{"Hub", json::array({HomeFixture::hub("home.movies.recent", "Recently Added Movies", movies[i]),
                                           FakePlexServer::hub("home.television.recent", "Recently Added TV", "show",
                                                               json::array({show}), false)})}}));
  }
}

void TestRealBinaryRoad::storeTheme(ThemeMode mode) {
  PreferencesStore prefs(dir_.filePath("home/config/Orbel/preferences.ini"));
  SettingsService settings;
  wait(settings.initializeWith(&prefs));
  wait(settings.setThemeMode(mode));
}

void TestRealBinaryRoad::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "ffmpeg", "zbarimg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
  QVERIFY(dir_.isValid());
  const QString clipPath = player_testing::makeTestClip(dir_.path());
  QVERIFY(!clipPath.isEmpty());
  QFile clip(clipPath);
  QVERIFY(clip.open(QIODevice::ReadOnly));
  clip_ = clip.readAll();

  QVERIFY(account_.start());
  QVERIFY(a_.start());
  QVERIFY(b_.start());
  a_.setMachineIdentifier(QStringLiteral("srv-a"));
  b_.setMachineIdentifier(QStringLiteral("srv-b"));
  serveServers();
  const auto resource = [](const QString& name, const QString& id, const FakePlexServer& server) {
    return FakeAccountService::serverResource(
        name, id, QStringLiteral("token-") + id,
        json::array({FakeAccountService::connection("http", "127.0.0.1", server.port(), server.baseUrl(), true)}));
  };
  const json resources =
      json::array({resource(QStringLiteral("Alpha"), QStringLiteral("srv-a"), a_),
                   resource(QStringLiteral("Bravo"), QStringLiteral("srv-b"), b_)});
  account_.setResources(resources);
  // The home's second user, Kid, is protected by a PIN; the switch gives it a token of its own.
  account_.addSwitchableUser(QStringLiteral("kid-uuid"), QStringLiteral("0042"), QStringLiteral("kid-token"));
  account_.setResourcesFor(QStringLiteral("kid-token"), resources);
  // PINs stay open until the test has read the QR code.
  account_.setPinClaim(0, QString());

  // A key the busy X server releases late must not repeat.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  QVERIFY(x11);
  const uint32_t off = XCB_AUTO_REPEAT_MODE_OFF;
  xcb_change_keyboard_control(x11->connection(), XCB_KB_AUTO_REPEAT_MODE, &off);
  xcb_flush(x11->connection());

  QVERIFY(QDir().mkpath(dir_.filePath("home/config")));
  storeTheme(ThemeMode::light);
  QVERIFY(!storedToken());
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
}

void TestRealBinaryRoad::cleanupTestCase() { QVERIFY(orbel_.stop()); }

void TestRealBinaryRoad::signInWithThePinToTheHomeOfBothServers() {
  // Nothing stored: the sign-in screen in the light theme, "Sign in with Plex" focused; down,
  // select: the QR code.
  QImage signIn;
  QTRY_VERIFY_WITH_TIMEOUT((signIn = orbel_.settled()).pixel(40, 40) == qRgb(0xF7, 0xF7, 0xF8), kWait);
  orbel_.save("road_1_sign_in", signIn);
  orbel_.keys({"Down", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(account_.requestsTo("/api/v2/pins").size(), 1, kWait);
  // The code is the sign-in address of that PIN, for this installation.
  QString address;
  QTRY_VERIFY_WITH_TIMEOUT(!(address = decodeQr(orbel_.shot())).isEmpty(), kWait);
  QVERIFY2(address.startsWith(account_.signInPageUrl() + "#?clientID="), qPrintable(address));
  QVERIFY2(address.contains("code=CODE1000"), qPrintable(address));
  orbel_.save("road_2_qr_code", orbel_.shot());

  // Claimed after the third check: the token goes to the keyring and both servers are asked for
  // their hubs.
  QTRY_VERIFY_WITH_TIMEOUT(account_.requestsTo("/api/v2/pins/1000").size() >= 3, kWait);
  const qsizetype checks = account_.requestsTo("/api/v2/pins/1000").size();
  account_.claimPin(1000, account_.accountToken());
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/hubs").isEmpty() && !b_.requestsTo("/hubs").isEmpty(), kWait);
  QCOMPARE(account_.requestsTo("/api/v2/pins/1000").size(), checks + 1);
  QCOMPARE(storedToken(), std::optional<QString>(account_.accountToken()));
  QCOMPARE(a_.requestsTo("/hubs").first().header("X-Plex-Token"), QByteArray("token-srv-a"));
  QCOMPARE(b_.requestsTo("/hubs").first().header("X-Plex-Token"), QByteArray("token-srv-b"));
  orbel_.save("road_3_home_light", orbel_.settled());
  row_ = 0;
}

FakePlexServer* TestRealBinaryRoad::openFromHome(int row, int card, const QString& ratingKey) {
  a_.clearRequests();
  b_.clearRequests();
  QStringList keys;
  for (; row_ < row; ++row_) keys << "Down";
  for (; row_ > row; --row_) keys << "Up";
  for (int i = 0; i < card; ++i) keys << "Right";
  keys << "Return";
  orbel_.keys(keys);
  FakePlexServer* asked = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (FakePlexServer* server : {&a_, &b_})
          if (!server->requestsTo("/library/metadata/" + ratingKey).isEmpty()) asked = server;
        return asked != nullptr;
      },
      kWait);
  orbel_.settled();
  return asked;
}

bool TestRealBinaryRoad::backToHome() {
  orbel_.keys({"Escape"});
  orbel_.settled();
  return orbel_.running();
}

bool TestRealBinaryRoad::leavePlayer(const QString& ratingKey) {
  // Escape leaves while the controls show; while they are hidden it shows them first. Hidden,
  // the clip fills the picture's middle untouched; the controls darken it; the page has none
  // of its red.
  auto stopped = [&] {
    return count(a_.requests(), [&](const HttpRequest& r) { return isTimeline(r, ratingKey, "stopped"); }) > 0;
  };
  enum Seen { bare, covered, gone };
  auto seen = [&] {
    const QImage image = orbel_.shot();
    if (image.isNull()) return gone;
    const QRgb top = image.pixel(image.width() / 2, image.height() * 3 / 8);
    const QRgb bottom = image.pixel(image.width() / 2, image.height() * 7 / 8);
    if (near(top, Qt::red, 20) && near(bottom, Qt::blue, 20)) return bare;
    const QColor t(top);
    return t.red() > 2 * t.green() + 40 && t.red() > 2 * t.blue() + 40 ? covered : gone;
  };
  for (int attempt = 0; attempt < 3 && !stopped(); ++attempt) {
    const Seen before = seen();
    orbel_.keys({"Escape"});
    if (before == bare) {
      // Either the controls came up, or the controls had just been up and the player left.
      if (!QTest::qWaitFor([&] { return stopped() || seen() != bare; }, kWait)) return false;
      if (!stopped() && seen() == covered) orbel_.keys({"Escape"});
    }
    (void)QTest::qWaitFor(stopped, 10000);
  }
  return stopped();
}

void TestRealBinaryRoad::movieIntoThePlayerAndBack() {
  // Continue Watching's first card, server A's movie: its page with the play button focused.
  QCOMPARE(openFromHome(1, 0, "100"), &a_);
  const QImage page = orbel_.settled();
  orbel_.save("road_4_movie_page_light", page);

  // Select plays it: the clip's red top and blue bottom on screen, "playing" reported.
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(count(a_.requests(), [](const HttpRequest& r) { return isTimeline(r, "100", "playing"); }) > 0,
                           kWait);
  QVERIFY(!a_.requestsTo("/library/parts/2100/file.mkv").isEmpty());
  QImage video;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        video = orbel_.shot();
        const int x = video.width() / 2;
        return near(video.pixel(x, video.height() * 3 / 8), Qt::red) &&
               near(video.pixel(x, video.height() * 5 / 8), Qt::blue) &&
               // The 4:3 picture stands between black bars in the 16:9 window.
               near(video.pixel(video.width() / 20, video.height() / 2), Qt::black, 30);
      }(),
      kWait);
  orbel_.save("road_5_player_video", video);

  // Escape: "stopped" reported and the movie's page is back as it was left.
  QVERIFY(leavePlayer("100"));
  const QImage back = orbel_.settled();
  orbel_.save("road_6_movie_page_after_play", back);
  QVERIFY2(difference(back, page) < 0.2, qPrintable(QString::number(difference(back, page))));
  QVERIFY(backToHome());
}

void TestRealBinaryRoad::showSeasonEpisodeMenuAndFileSheet_data() {
  QTest::addColumn<QString>("theme");
  QTest::newRow("light") << QStringLiteral("light");
  QTest::newRow("dark") << QStringLiteral("dark");
}

void TestRealBinaryRoad::showSeasonEpisodeMenuAndFileSheet() {
  QFETCH(QString, theme);
  if (theme == QLatin1String("dark")) {
    // The dark theme stored while the program is down; the account stays signed in across the
    // restart.
    QVERIFY(orbel_.stop());
    storeTheme(ThemeMode::dark);
    a_.clearRequests();
    b_.clearRequests();
    account_.clearRequests();
    QVERIFY(orbel_.start(dir_.filePath("home"), account_));
    QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/hubs").isEmpty() && !b_.requestsTo("/hubs").isEmpty(), kWait);
    QVERIFY(account_.requestsTo("/api/v2/pins").isEmpty());
    row_ = 0;
    orbel_.save("road_home_dark", orbel_.settled());
    QCOMPARE(openFromHome(1, 0, "100"), &a_);
    orbel_.save("road_movie_page_dark", orbel_.settled());
    QVERIFY(backToHome());
  }
  const QString suffix = "_" + theme;

  // The first server's TV hub, the row after its recently added movies: the show's page, its
  // play button focused.
  FakePlexServer* server = openFromHome(3, 0, "40");
  QVERIFY(server);
  orbel_.save("road_show_page" + suffix, orbel_.settled());
  // Down twice: the overview, then the seasons row; select opens the first season.
  orbel_.keys({"Down", "Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/library/metadata/50/children").isEmpty(), kWait);
  const QImage season = orbel_.settled();
  orbel_.save("road_season_page" + suffix, season);
  // The first episode's row has the focus: the menu key opens its menu.
  orbel_.keys({"Menu"});
  const QImage menu = orbel_.settled();
  orbel_.save("road_episode_menu" + suffix, menu);
  QVERIFY(difference(menu, season) > 0.01);
  // Mark as watched, go to series, go to season, file info: the file sheet.
  orbel_.keys({"Down", "Down", "Down", "Return"});
  const QImage sheet = orbel_.settled();
  orbel_.save("road_file_info" + suffix, sheet);
  QVERIFY(difference(sheet, menu) > 0.01);
  // Back closes the sheet, then the season page, then the show's page.
  orbel_.keys({"Escape"});
  QVERIFY(difference(orbel_.settled(), season) < 0.05);
  orbel_.keys({"Escape"});
  orbel_.settled();
  QVERIFY(backToHome());
  QVERIFY(server->requestsTo("/:/scrobble").isEmpty());
}

void TestRealBinaryRoad::switchToTheProtectedUserThenSignOut() {
  // Up to the carousel, up to the app bar, right twice to the avatar; select opens the
  // account menu on "Switch Profile"; select again: the profiles, Kid (the first user who is
  // not the current one) focused; select asks for Kid's PIN.
  QStringList keys;
  for (; row_ > 0; --row_) keys << "Up";
  keys << "Up" << "Right" << "Right" << "Return";
  orbel_.keys(keys);
  orbel_.save("road_account_menu", orbel_.settled());
  orbel_.keys({"Return"});
  orbel_.save("road_profiles", orbel_.settled());
  orbel_.keys({"Return"});
  orbel_.save("road_pin_dialog", orbel_.settled());
  a_.clearRequests();
  b_.clearRequests();
  orbel_.keys({"0", "0", "4", "2", "Return"});
  const QString switchPath = QStringLiteral("/clients/api/v2/home/users/kid-uuid/switch");
  QTRY_COMPARE_WITH_TIMEOUT(account_.requestsTo(switchPath).size(), 1, kWait);
  QCOMPARE(account_.requestsTo(switchPath).first().query().queryItemValue("pin"), QStringLiteral("0042"));
  // Kid's token is stored and both servers are asked again.
  QTRY_COMPARE_WITH_TIMEOUT(storedToken(), std::optional<QString>("kid-token"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!a_.requestsTo("/hubs").isEmpty() && !b_.requestsTo("/hubs").isEmpty(), kWait);
  orbel_.save("road_home_as_kid", orbel_.settled());
  row_ = 0;

  // The account menu again; down to "Logout", select; the dialog's right button signs out.
  orbel_.keys({"Up", "Right", "Right", "Return"});
  orbel_.settled();
  orbel_.keys({"Down", "Return"});
  orbel_.save("road_logout_dialog", orbel_.settled());
  orbel_.keys({"Right", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!storedToken(), kWait);
  orbel_.save("road_signed_out", orbel_.settled());
}

QTEST_MAIN(TestRealBinaryRoad)
#include "test_real_binary_road.moc"
