// The real program (build/bin/orbel) as a process of its own on the test's X display, bus
// and keyring, driven by X key and pointer events (xdotool), and the picture checks that tell
// what its window shows. Shared by the test programs that walk the real binary; each defines
// ORBEL_ARTIFACT_DIR, where the pictures and the program's log go.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMetaMethod>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "wait_task.h"

namespace real_program {

using testing_support::FakeAccountService;
using testing_support::HttpRequest;

// Every wait ends on what it waits for; the bound only stops a broken run, and is wide enough
// for two busy cores; it is raised by the suite's time factor like every other bound.
constexpr int kWait = 60000;
// How long a picture must stay to count as the program's answer. The sanitized program, slowed
// several times over on a busy machine, can go longer than that between two frames of one
// animation (a backdrop half faded in looked settled).
#ifdef ORBEL_SANITIZED_BUILD
constexpr int kQuietMs = 1500;
#else
constexpr int kQuietMs = 300;
#endif
// ORBEL_TEST_ARTIFACTS moves them elsewhere (runs side by side keep their own).
inline const QString kArtifacts = qEnvironmentVariableIsEmpty("ORBEL_TEST_ARTIFACTS")
                                      ? QStringLiteral(ORBEL_ARTIFACT_DIR)
                                      : qEnvironmentVariable("ORBEL_TEST_ARTIFACTS");
using Wanted = std::function<bool(const QImage&)>;

inline QByteArray runTool(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(20000)) {
    tool.kill();
    tool.waitForFinished();
    return {};
  }
  return tool.readAllStandardOutput();
}

inline bool near(QRgb pixel, QColor wanted, int tolerance = 60) {
  const QColor c(pixel);
  return qAbs(c.red() - wanted.red()) <= tolerance && qAbs(c.green() - wanted.green()) <= tolerance &&
         qAbs(c.blue() - wanted.blue()) <= tolerance;
}

// The share of pixels that differ between two pictures of one size (1 when the sizes differ).
inline double difference(const QImage& a, const QImage& b) {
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

// The part of a picture inside `area`, given in fractions of its width and height.
inline QImage part(const QImage& image, const QRectF& area) {
  return image.copy(QRect(int(area.x() * image.width()), int(area.y() * image.height()), int(area.width() * image.width()),
                          int(area.height() * image.height())));
}

// Where the popups of the road are drawn, in fractions of the window.
inline const QRectF kCentreDialog(0.42, 0.40, 0.16, 0.20);      // a dialog in the middle (PIN, logout, stars)
inline const QRectF kItemMenu(0.52, 0.22, 0.14, 0.40);          // an item's menu, right of the middle
inline const QRectF kAccountMenu(0.86, 0.09, 0.12, 0.10);       // the account menu under the avatar

// A picture that shows something new over most of `area` of `before` (a menu or a dialog drawn
// there), not merely a few changed pixels elsewhere.
inline std::function<bool(const QImage&)> drawnOver(const QImage& before, const QRectF& area) {
  return [before, area](const QImage& image) { return difference(part(image, area), part(before, area)) > 0.5; };
}

// The window's left edge, where the main screen has its side rail (no other page has one).
inline QImage railStrip(const QImage& image) { return image.copy(0, 0, 80, image.height()); }

// The main screen's side rail as a theme draws it when shown whole: its background, and the
// icon of its Home entry, the tab shown. A page fading in or out over it blends both.
struct RailLook {
  QRgb background;
  QRgb homeIcon;
};
constexpr RailLook kLightRail{0xffffffff, 0xff111111};
constexpr RailLook kDarkRail{0xff15171c, 0xffededed};

inline bool railShownWhole(const QImage& image, const RailLook& look) {
  return image.pixel(40, 39) == look.homeIcon && image.pixel(40, image.height() - 20) == look.background &&
         image.pixel(20, image.height() - 20) == look.background;
}

// An item page drawn whole with its backdrop, which lights the top right corner in a colour of
// its own over the page's background (a busy machine can leave the page still for a moment
// before its picture comes, and the page must be compared whole).
inline bool backdropShown(const QImage& image) {
  const QColor corner(image.pixel(image.width() - 40, 40)), page(image.pixel(20, image.height() - 20));
  return qAbs(corner.red() - page.red()) + qAbs(corner.green() - page.green()) + qAbs(corner.blue() - page.blue()) > 30;
}

// An item page as it opens, drawn whole: its focused play button filled in the theme's text
// colour under the title (halfway through its fade it is still grey over the page below, and a
// select pressed then is lost).
inline bool playButtonShown(const QImage& image, const RailLook& look = kDarkRail) {
  const QColor fill(look.homeIcon);
  return near(image.pixel(60, image.height() * 330 / 720), fill, 6) &&
         near(image.pixel(300, image.height() * 330 / 720), fill, 6);
}

// A season page drawn whole: its first row marked in one flat colour across the window, unlike
// the second (a busy machine can leave the page still halfway through its fade, over the show
// page's backdrop).
inline bool seasonShown(const QImage& image) {
  const int w = image.width();
  const QRgb marked = image.pixel(w / 2, 110), unmarked = image.pixel(w / 2, 224);
  return marked != unmarked && image.pixel(w * 3 / 4, 110) == marked && image.pixel(w * 9 / 10, 150) == marked &&
         image.pixel(w * 9 / 10, 224) == unmarked;
}

// The home's carousel, with its white play button, which comes with the first Continue Watching
// items and takes the focus then.
inline bool carouselShown(const QImage& image) { return near(image.pixel(135, 437), Qt::white, 24); }

// The file sheet, drawn whole: its panel is dark whatever the theme, at most 720 wide in the
// middle and three quarters of the window high from the bottom; its left margin shows the panel.
inline bool fileSheetShown(const QImage& image) {
  const int left = (image.width() - std::min(image.width(), 720)) / 2;
  return image.pixel(left + 8, image.height() - 20) == qRgb(0x21, 0x21, 0x21);
}

// The sign-in screen: a plain background (no rail) with "Sign in with Plex", a button filled in
// the contrasting colour, right of the middle.
inline bool signInShown(const QImage& image) {
  const QRgb background = image.pixel(40, 40);
  return background == image.pixel(image.width() - 40, image.height() - 40) &&
         background == image.pixel(40, image.height() - 20) &&
         qAbs(qGray(image.pixel(image.width() * 55 / 100, image.height() * 457 / 1000)) - qGray(background)) > 150;
}

inline int count(const QList<HttpRequest>& requests, const std::function<bool(const HttpRequest&)>& match) {
  return int(std::count_if(requests.begin(), requests.end(), match));
}

inline bool isTimeline(const HttpRequest& r, const QString& key, const QString& state) {
  return r.method == "POST" && r.path() == QLatin1String("/:/timeline") &&
         r.query().queryItemValue(QStringLiteral("ratingKey")) == key &&
         r.query().queryItemValue(QStringLiteral("state")) == state;
}

// A server of the account as the account service lists it, at its loopback fake, with the token
// "token-<id>".
inline nlohmann::json serverResource(const QString& name, const QString& id, const testing_support::FakePlexServer& server) {
  return FakeAccountService::serverResource(
      name, id, QStringLiteral("token-") + id,
      nlohmann::json::array({FakeAccountService::connection("http", "127.0.0.1", server.port(), server.baseUrl(), true)}));
}

// Turns the X server's key repeat on or off for every key (the display is the test's own), and
// waits until the server has done it, so keys sent after it by another client repeat or not.
inline bool setKeyRepeat(bool on) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return false;
  xcb_connection_t* connection = x11->connection();
  const uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
  xcb_change_keyboard_control(connection, XCB_KB_AUTO_REPEAT_MODE, &mode);
  xcb_get_keyboard_control_reply_t* reply =
      xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
  const bool done = reply && bool(reply->global_auto_repeat) == on;
  free(reply);
  return done;
}

// Turns the X server's key repeat off: a key the busy X server releases late must not repeat.
inline bool keyRepeatOff() { return setKeyRepeat(false); }

// The settings a run starts from, written where the program started on `home` reads them: its
// theme, and whatever else `more` stores through the same service or file.
inline bool storeStartSettings(const QString& home, ThemeMode theme,
                               const std::function<bool(SettingsService&, PreferencesStore&)>& more = {}) {
  if (!QDir().mkpath(home + QStringLiteral("/config"))) return false;
  PreferencesStore prefs(home + QStringLiteral("/config/Orbel/preferences.ini"));
  SettingsService settings;
  wait(settings.initializeWith(&prefs));
  wait(settings.setThemeMode(theme));
  return !more || more(settings, prefs);
}

// The program as its own process on this test's X display, bus and keyring, with homes of its
// own; keys go to its window through XTest (xdotool), pictures come from the X server.
class Program {
 public:
  // `log` names the file of the program's own output beside the pictures; `program` is the
  // executable (an installed copy, say).
  bool start(const QString& home, const FakeAccountService& account, const QString& log = QStringLiteral("orbel"),
             const QString& program = QStringLiteral(ORBEL_BIN_DIR "/orbel")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.remove("QT_QPA_PLATFORM");
    env.insert("ORBEL_ACCOUNT_API_BASE", account.accountApiBase());
    env.insert("ORBEL_CLIENTS_API_BASE", account.clientsApiBase());
    env.insert("ORBEL_SIGNIN_PAGE_URL", account.signInPageUrl());
    // The servers are loopback fakes: the program must not judge itself offline from the
    // machine's own network state.
    env.insert("ORBEL_CONNECTIVITY", QStringLiteral("ethernet"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(home);
    // The program's own log goes beside the pictures.
    QDir().mkpath(kArtifacts);
    process_.setStandardOutputFile(QDir(kArtifacts).filePath(log + ".log"), QIODevice::Append);
    process_.setStandardErrorFile(QDir(kArtifacts).filePath(log + ".log"), QIODevice::Append);
    process_.start(program, {});
    if (!process_.waitForStarted()) return false;
    const QString pid = QString::number(process_.processId());
    window_.clear();
    (void)QTest::qWaitFor(
        [&] {
          // Both the process and the name (xdotool takes either by default, which finds
          // another program's window when two run).
          const QStringList search{"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^Orbel$"};
          window_ = QString::fromLatin1(runTool("xdotool", search))
                        .section('\n', 0, 0)
                        .trimmed();
          return !window_.isEmpty() || process_.state() != QProcess::Running;
        },
        testing_support::scaledWaitMs(kWait));
    if (window_.isEmpty()) return false;
    return activate();
  }

  // No window manager gives the keyboard to the window: the test does, as a click would. With
  // two programs on one display the window also goes above the other, whose picture would
  // otherwise cover its own (the X server keeps none of a covered window).
  bool activate() {
    runTool("xdotool", {"windowraise", window_});
    return QTest::qWaitFor(
        [&] {
          runTool("xdotool", {"windowfocus", window_});
          return QString::fromLatin1(runTool("xdotool", {"getwindowfocus"})).trimmed() == window_;
        },
        testing_support::scaledWaitMs(kWait));
  }

  // A termination request closes the window as the user would.
  bool stop() {
    if (process_.state() == QProcess::NotRunning) return true;
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, testing_support::scaledWaitMs(kWait)))
      return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    process_.kill();
    process_.waitForFinished();
    return false;
  }

  // Key names as X names them ("Down", "Return", "Escape", "Menu", "space", "0"). They queue
  // in order, so keys for one state may go together; keys for a state still to come wait for it.
  void keys(const QStringList& names) {
    QStringList args{"key", "--delay", "40"};
    args += names;
    runTool("xdotool", args);
  }

  // Types `text` as key strokes, as into a text field.
  void type(const QString& text) { runTool("xdotool", {"type", "--delay", "40", text}); }

  // Holds a key down for `seconds` with the X server's key repeat on, as a user's held key
  // repeats, then lets it go; the repeat is off again afterwards. False when the server would
  // not repeat it.
  bool hold(const QString& name, const QString& seconds) {
    if (!setKeyRepeat(true)) return false;
    runTool("xdotool", {"keydown", name, "sleep", seconds, "keyup", name});
    return setKeyRepeat(false);
  }

  // A left click at a point of the window; the pointer then leaves the window, so nothing
  // stays hovered.
  void click(int x, int y) {
    runTool("xdotool", {"mousemove", "--window", window_, QString::number(x), QString::number(y), "click", "1",
                        "mousemove", "1910", "1070"});
  }
  // A right click at a point of the window (the pointer stays there, over what it opened).
  void rightClick(int x, int y) {
    runTool("xdotool", {"mousemove", "--window", window_, QString::number(x), QString::number(y), "click", "3"});
  }
  // The pointer to a point of the window (a real move, which ends any hover the scene gave
  // to what the pointer rested on), then out of it.
  void moveThrough(int x, int y) {
    runTool("xdotool", {"mousemove", "--window", window_, QString::number(x), QString::number(y), "mousemove",
                        "1910", "1070"});
  }

  QImage shot() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(WId(window_.toULongLong())).toImage() : QImage();
  }

  // Waits until the window shows a picture for which `wanted` holds and which then stays (all
  // but a few pixels: a progress mark, a text cursor) for a moment: transitions and loading
  // have ended and keys go where it shows. A null picture when none came. A picture kept to
  // compare with later asks for a longer `quietMs`: a busy machine can stall a fade longer than
  // the usual moment.
  QImage await(const Wanted& wanted, int quietMs = kQuietMs) const {
    QImage last;
    QElapsedTimer quiet;
    const bool came = QTest::qWaitFor(
        [&] {
          const QImage now = shot();
          if (now.isNull() || !wanted(now)) {
            last = QImage();
            return false;
          }
          if (last.isNull() || difference(now, last) > 0.001) {
            last = now;
            quiet.start();
            return false;
          }
          return quiet.elapsed() >= quietMs;
        },
        testing_support::scaledWaitMs(kWait));
    if (came) return last;
    // What the window showed instead, for the run's artefacts.
    const QImage seen = shot();
    qWarning("awaited picture did not come; the window shows %s", qPrintable(save("road_failed_wait", seen)));
    return QImage();
  }

  // Sends keys and waits for their answer: a picture other than `before`, for which `wanted`
  // holds, that stays (for `quietMs`, longer for a picture kept to compare with later).
  QImage press(const QStringList& names, const QImage& before, const Wanted& wanted = {}, int quietMs = kQuietMs) {
    keys(names);
    return await([&](const QImage& image) { return difference(image, before) > 0.002 && (!wanted || wanted(image)); },
                 quietMs);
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


// The place of the running test function among the walk's steps: the test class's own private
// slots in the order they are declared, set-up and clean-up aside; from 0.
inline int currentStep(const QObject& test) {
  static const QList<QByteArray> frame{"initTestCase", "init", "cleanup", "cleanupTestCase"};
  const QMetaObject* meta = test.metaObject();
  int step = 0;
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
        frame.contains(method.name()))
      continue;
    if (method.name() == QTest::currentTestFunction()) return step;
    ++step;
  }
  return -1;
}

// The account's token where the program reads it when it starts: it starts signed in.
inline void storeSignedIn(const FakeAccountService& account) {
  CredentialStore keyring;
  wait(keyring.write(StorageService::kPlexToken, account.accountToken()));
}


}  // namespace real_program
