// The host program: main window title and size, remembered placement, and the real
// program started from another folder showing the application's first view.
#include "host/key_repeat.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "host/window_placement.h"
#include "engine/plugin_registrar.h"

#include <QGuiApplication>
#include <atomic>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <QTemporaryDir>
#include <QTest>

using host::MainWindow;
using host::PlacementStore;
using host::WindowPlacement;

namespace {
QByteArray placementBytes(QRect normal, qint32 show = WindowPlacement::Normal) {
  WindowPlacement p;
  p.showCommand = show;
  p.normalRect = normal;
  return p.encode();
}

// A private X server, so no other test's window can cover the one being grabbed. It does not
// reset when its last client leaves: the size query that shows it takes connections is such a
// client, and a program connecting while the server resets is turned away.
class PrivateDisplay {
 public:
  bool start() {
    server_.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "1600x900x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted()) return false;
    if (!QTest::qWaitFor([this] { return server_.canReadLine() || server_.state() != QProcess::Running; },
                         testing_support::scaledWaitMs(15000)))
      return false;
    display_ = ":" + QString::fromLatin1(server_.readLine()).trimmed();
    return display_.size() > 1;
  }
  ~PrivateDisplay() {
    server_.terminate();
    server_.waitForFinished(5000);
  }
  QString name() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

QString gDisplay;

// The placement save's wait, ended by the test.
class HandFiredTimer : public host::PlacementSaveTimer {
 public:
  void start(std::function<void()> fire) override { fire_ = std::move(fire); }
  void stop() override { fire_ = nullptr; }
  bool running() const { return bool(fire_); }
  void fire() {
    if (auto fire = std::exchange(fire_, nullptr)) fire();
  }

 private:
  std::function<void()> fire_;
};

QByteArray runToolRaw(const QString& program, const QStringList& args, int timeoutMs = 20000) {
  QProcess p;
  if (!gDisplay.isEmpty()) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", gDisplay);
    p.setProcessEnvironment(env);
  }
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return p.readAllStandardOutput();
}

QString runTool(const QString& program, const QStringList& args, int timeoutMs = 20000) {
  return QString::fromUtf8(runToolRaw(program, args, timeoutMs)).trimmed();
}
}  // namespace

class TestHost : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void placementRecordRoundTrip();
  void placementRecordOfWrongSizeIsRefused_data();
  void placementRecordOfWrongSizeIsRefused();
  void firstRunOpensAtDefaultWithTitle();
  void windowAppearsWithItsFirstFrame();
  void placementIsRestored_data();
  void placementIsRestored();
  void movesAreSavedOnceAfterTheLastAndOnClose();
  void destroyedWhileShownSavesOnceAndHearsNothingAfter();
  void programShowsTheApplicationFromAnotherFolder();
  void heldKeyHasOneReleaseWithDetectableAutoRepeat();

 private:
  QTemporaryDir dir_;
  QString settingsFile_;
};

void TestHost::init() {
  QVERIFY(dir_.isValid());
  settingsFile_ = dir_.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
  QFile::remove(settingsFile_);
}

void TestHost::placementRecordRoundTrip() {
  WindowPlacement p;
  p.showCommand = WindowPlacement::Maximised;
  p.flags = 2;
  p.minPosition = {-32000, -32000};
  p.maxPosition = {-1, -1};
  p.normalRect = QRect(15, 20, 1920, 1080);
  const QByteArray bytes = p.encode();
  QCOMPARE(bytes.size(), 44);
  // Little-endian fields: length first, normal right edge at offset 36.
  QCOMPARE(quint8(bytes[0]), quint8(44));
  QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 36), 15 + 1920);
  const auto back = WindowPlacement::decode(bytes);
  QVERIFY(back);
  QCOMPARE(back->showCommand, qint32(WindowPlacement::Maximised));
  QCOMPARE(back->flags, 2);
  QCOMPARE(back->minPosition, QPoint(-32000, -32000));
  QCOMPARE(back->normalRect, QRect(15, 20, 1920, 1080));
}

void TestHost::placementRecordOfWrongSizeIsRefused_data() {
  QTest::addColumn<int>("size");
  QTest::newRow("empty") << 0;
  QTest::newRow("40 bytes") << 40;
  QTest::newRow("48 bytes") << 48;
}

void TestHost::placementRecordOfWrongSizeIsRefused() {
  QFETCH(int, size);
  QByteArray bytes = placementBytes(QRect(300, 200, 800, 600)).leftJustified(size, '\0', true);
  QVERIFY(!WindowPlacement::decode(bytes));
  PlacementStore store(settingsFile_);
  store.write(bytes);
  MainWindow window(&store);
  window.restorePlacementAndShow();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.position(), QPoint(10, 10));
  QCOMPARE(window.size(), QSize(1280, 720));
}

void TestHost::firstRunOpensAtDefaultWithTitle() {
  PlacementStore store(settingsFile_);
  MainWindow window(&store);
  QVERIFY(!window.isVisible());  // hidden until the content is ready
  window.restorePlacementAndShow();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.title(), QStringLiteral("Orbel"));
  QCOMPARE(window.geometry(), QRect(10, 10, 1280, 720));
  // The registry of plug-ins exists for the window's lifetime; registration runs cleanly.
  host::registerPlugins(*window.plugins());
}

void TestHost::windowAppearsWithItsFirstFrame() {
  // Counted on the render thread, so it outlives the window that stops that thread.
  std::atomic<int> frames = 0;
  PlacementStore store(settingsFile_);
  MainWindow window(&store);
  int framesWhenShown = -1;
  connect(&window, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; }, Qt::DirectConnection);
  connect(&window, &QWindow::opacityChanged, this, [&](qreal opacity) {
    if (opacity == 1.0) framesWhenShown = frames;
  });
  window.restorePlacementAndShow();
  QCOMPARE(window.opacity(), 0.0);  // mapped, but nothing shows before the first frame
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTRY_COMPARE(window.opacity(), 1.0);
  QVERIFY(framesWhenShown >= 1);
}

void TestHost::placementIsRestored_data() {
  QTest::addColumn<QRect>("saved");
  QTest::addColumn<int>("show");
  QTest::addColumn<QRect>("expected");
  QTest::addColumn<bool>("maximised");
  const QRect normal(200, 150, 900, 500);
  const QRect fallback(10, 10, 1280, 720);
  QTest::newRow("normal") << normal << int(WindowPlacement::Normal) << normal << false;
  QTest::newRow("minimised opens normal") << normal << int(WindowPlacement::Minimised) << normal << false;
  QTest::newRow("maximised") << normal << int(WindowPlacement::Maximised) << normal << true;
  QTest::newRow("off every screen") << QRect(-5000, -5000, 800, 600) << int(WindowPlacement::Normal) << fallback
                                    << false;
  QTest::newRow("far right") << QRect(9000, 100, 800, 600) << int(WindowPlacement::Normal) << fallback << false;
}

void TestHost::placementIsRestored() {
  QFETCH(QRect, saved);
  QFETCH(int, show);
  QFETCH(QRect, expected);
  QFETCH(bool, maximised);
  PlacementStore store(settingsFile_);
  store.write(placementBytes(saved, show));
  MainWindow window(&store);
  window.restorePlacementAndShow();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.windowStates().testFlag(Qt::WindowMaximized), maximised);
  QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));
  // The normal rectangle is what is remembered, whatever the state.
  QCOMPARE(window.currentPlacement().normalRect, expected);
  if (!maximised) QTRY_COMPARE(window.geometry(), expected);
}

void TestHost::movesAreSavedOnceAfterTheLastAndOnClose() {
  PlacementStore store(settingsFile_);
  auto timer = std::make_unique<HandFiredTimer>();
  HandFiredTimer* saveTimer = timer.get();
  auto* window = new MainWindow(&store, std::move(timer));
  window->restorePlacementAndShow();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  const int before = store.writeCount();

  // Every move restarts the wait: nothing is saved until it ends, then once, the last place.
  window->setPosition(100, 100);
  window->setPosition(120, 110);
  window->setPosition(140, 130);
  QTRY_COMPARE(window->position(), QPoint(140, 130));
  QTRY_VERIFY(saveTimer->running());
  QCOMPARE(store.writeCount(), before);
  saveTimer->fire();
  QCOMPARE(store.writeCount(), before + 1);
  auto saved = WindowPlacement::decode(*store.read());
  QCOMPARE(saved->normalRect.topLeft(), QPoint(140, 130));
  QVERIFY(!saveTimer->running());

  // A move just before the window closes is still kept, without waiting.
  window->setGeometry(QRect(160, 150, 1000, 600));
  // The geometry reads as asked at once, but the X server's configure notices of the earlier
  // moves (still the old size) can follow; the scene's own size changes only with the notice
  // of this resize, which comes after them.
  QTRY_COMPARE(window->contentItem()->size(), QSizeF(1000, 600));
  QTRY_COMPARE(window->geometry(), QRect(160, 150, 1000, 600));
  QTRY_VERIFY(saveTimer->running());
  window->close();
  QCOMPARE(store.writeCount(), before + 2);
  delete window;
  QCOMPARE(store.writeCount(), before + 2);
  saved = WindowPlacement::decode(*store.read());
  QCOMPARE(saved->normalRect, QRect(160, 150, 1000, 600));
}

// Destroyed without closing: the window hides itself on its way out, after it stopped being a
// MainWindow (a sanitizer build halts if its own handlers still hear that).
void TestHost::destroyedWhileShownSavesOnceAndHearsNothingAfter() {
  PlacementStore store(settingsFile_);
  auto* window = new MainWindow(&store);
  window->restorePlacementAndShow();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  window->setPosition(200, 180);
  QTRY_COMPARE(window->position(), QPoint(200, 180));
  const int before = store.writeCount();
  delete window;
  QCOMPARE(store.writeCount(), before + 1);
  QCOMPARE(WindowPlacement::decode(*store.read())->normalRect.topLeft(), QPoint(200, 180));
}

void TestHost::programShowsTheApplicationFromAnotherFolder() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "import", "Xvfb"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));

  PrivateDisplay display;
  QVERIFY(display.start());
  gDisplay = display.name();
  // The server takes connections before the program is started (a program that cannot reach
  // its display ends at once).
  QVERIFY(QTest::qWaitFor([] { return !runTool("xdotool", {"getdisplaygeometry"}, 5000).trimmed().isEmpty(); },
                          testing_support::scaledWaitMs(15000)));
  QTemporaryDir elsewhere;
  QProcess orbel;
  orbel.setWorkingDirectory(elsewhere.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", elsewhere.path());
  env.insert("XDG_CONFIG_HOME", elsewhere.filePath("config"));
  env.insert("XDG_DATA_HOME", elsewhere.filePath("data"));
  env.insert("XDG_CACHE_HOME", elsewhere.filePath("cache"));
  env.remove("QT_QPA_PLATFORM");
  env.insert("DISPLAY", display.name());
  orbel.setProcessEnvironment(env);
  orbel.setProcessChannelMode(QProcess::ForwardedChannels);
  orbel.start(QStringLiteral(ORBEL_BIN_DIR "/orbel"), {});
  QVERIFY(orbel.waitForStarted());

  const QString pid = QString::number(orbel.processId());
  QString window;
  QVERIFY(QTest::qWaitFor(
      [&] {
        window = runTool("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Orbel$"}, 5000)
                     .section('\n', 0, 0);
        return !window.isEmpty() || orbel.state() != QProcess::Running;
      },
      testing_support::scaledWaitMs(20000)));
  QVERIFY2(!window.isEmpty(), "the Orbel window did not appear");

  // Real pixels: the application's first view, light in the middle (the first screen's splash,
  // or the sign-in screen that follows it).
  QImage shot;
  QVERIFY(QTest::qWaitFor(
      [&] {
        shot = QImage::fromData(runToolRaw("import", {"-window", window, "png:-"}, 10000), "PNG");
        if (shot.isNull()) return false;
        int light = 0;
        for (int y = shot.height() / 2 - 100; y < shot.height() / 2 + 100; y += 2)
          for (int x = shot.width() / 2 - 100; x < shot.width() / 2 + 100; x += 2)
            if (qGray(shot.pixel(x, y)) > 200) ++light;
        return light > 20;
      },
      testing_support::scaledWaitMs(15000)));
  QCOMPARE(shot.size(), QSize(1280, 720));
  // The corner: the first screen's black, or the sign-in screen in the light or dark theme.
  const QColor corner(shot.pixel(40, 40));
  QVERIFY2(corner == QColor(Qt::black) || corner == QColor(0xF7, 0xF7, 0xF8) || corner == QColor(0x0E, 0x0F, 0x12),
           qPrintable(corner.name()));

  // A termination request closes the window normally: exit code 0, placement kept.
  ::kill(orbel.processId(), SIGTERM);
  QVERIFY(orbel.waitForFinished(15000));
  QCOMPARE(orbel.exitStatus(), QProcess::NormalExit);
  QCOMPARE(orbel.exitCode(), 0);
  QSettings hostSettings(elsewhere.filePath("config/Orbel.conf"), QSettings::IniFormat);
  const auto placement = WindowPlacement::decode(hostSettings.value(PlacementStore::key()).toByteArray());
  QVERIFY(placement);
  QCOMPARE(placement->normalRect, QRect(10, 10, 1280, 720));
}

namespace {
// A window that counts the key events X gives it.
class KeyCountingWindow : public QWindow {
 public:
  int presses = 0;
  int releases = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++presses; }
  void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};
}  // namespace

// Escape held for a second and a half on the test's own X server (the server repeats it): once
// as X sends repeats by default, release + press pairs, then with detectable auto-repeat on,
// presses only and one release.
void TestHost::heldKeyHasOneReleaseWithDetectableAutoRepeat() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) QFAIL("xdotool is missing");
  KeyCountingWindow window;
  window.resize(200, 200);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const auto hold = [&] {
    window.presses = window.releases = 0;
    QProcess xdotool;
    xdotool.start("xdotool", {"windowfocus", "--sync", QString::number(window.winId()), "keydown", "Escape", "sleep",
                              "1.5", "keyup", "Escape"});
    // The loop keeps running while the key is held, so events arrive as they would for a user.
    return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; },
                           testing_support::scaledWaitMs(20000)) &&
           QTest::qWaitFor([&] { return window.releases > 0; }, testing_support::scaledWaitMs(5000));
  };
  QVERIFY(hold());
  QVERIFY2(window.presses > 3 && window.releases == window.presses,
           qPrintable(QStringLiteral("%1 presses, %2 releases").arg(window.presses).arg(window.releases)));

  QVERIFY(host::enableDetectableAutoRepeat());
  QVERIFY(hold());
  QVERIFY2(window.presses > 3 && window.releases == 1,
           qPrintable(QStringLiteral("%1 presses, %2 releases").arg(window.presses).arg(window.releases)));
}

QTEST_MAIN(TestHost)
#include "test_host.moc"
