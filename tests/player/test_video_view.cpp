// The video view: the rectangle it sends to the player after layout changes (physical
// pixels, nothing for moves under one logical pixel, again on a screen of another scale) and
// its black box until the first picture. Runs on the offscreen platform with two screens, the
// second at twice the scale of the first.
#include "mpv/player_native.h"
#include "mpv/video_view.h"
#include "player_test_host.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

using player_testing::ScriptedPlayerHost;

// Checks the video view in two ways. Two table-driven tests call its static helpers: one decides
// whether a rectangle differs enough from the last one, the other scales it to pixels. The
// remaining tests attach a view to a native player backed by a scripted host and read the recorded
// setVideoRect calls, or feed the player events directly. Sends arrive through the event loop, so
// those tests wait for a call count before reading arguments. The main function must describe the
// screens before the application object exists.
Q_DECLARE_METATYPE(std::optional<QRectF>)
Q_DECLARE_METATYPE(PhysicalVideoRect)

class TestVideoView : public QObject {
  Q_OBJECT
 private slots:
  void sendsOnlyChangesOfOneLogicalPixel_data();
  void sendsOnlyChangesOfOneLogicalPixel();
  void physicalPixelsAreTruncated_data();
  void physicalPixelsAreTruncated();
  void layoutChangesReachThePlayer();
  void anotherScreenScaleResendsTheRectangle();
  void firstPictureClearsTheBoxOnce();
};

// Each row compares against the given last rectangle, so small moves add up: 0.5 from the base is
// held back, but 1.0 from it is sent. An empty last means there is nothing to compare with, so it
// sends.
void TestVideoView::sendsOnlyChangesOfOneLogicalPixel_data() {
  QTest::addColumn<std::optional<QRectF>>("last");
  QTest::addColumn<QRectF>("next");
  QTest::addColumn<bool>("send");
  const QRectF base(0, 0, 1280, 720);
  QTest::newRow("first layout") << std::optional<QRectF>() << base << true;
  QTest::newRow("half a pixel") << std::optional<QRectF>(base) << base.translated(0.5, 0) << false;
  QTest::newRow("second half pixel") << std::optional<QRectF>(base) << base.translated(1.0, 0) << true;
  QTest::newRow("width one pixel") << std::optional<QRectF>(base) << QRectF(0, 0, 1281, 720) << true;
  QTest::newRow("height 0.9") << std::optional<QRectF>(base) << QRectF(0, 0, 1280, 720.9) << false;
  // A negative step counts by its size, so -1 sends just as +1 does.
  QTest::newRow("top one pixel") << std::optional<QRectF>(base) << base.translated(0, -1) << true;
}

void TestVideoView::sendsOnlyChangesOfOneLogicalPixel() {
  QFETCH(std::optional<QRectF>, last);
  QFETCH(QRectF, next);
  QFETCH(bool, send);
  QCOMPARE(Video::shouldSend(next, last), send);
}

void TestVideoView::physicalPixelsAreTruncated_data() {
  QTest::addColumn<QRectF>("logical");
  QTest::addColumn<double>("ratio");
  QTest::addColumn<PhysicalVideoRect>("physical");
  // The expected values are edges, not a size: right is (10.3 + 100.2) * 1.5 = 165.75, cut to 165
  // where rounding would give 166.
  QTest::newRow("ratio 1.5") << QRectF(10.3, 20.7, 100.2, 50.1) << 1.5 << PhysicalVideoRect{15, 31, 165, 106};
  QTest::newRow("ratio 1") << QRectF(0, 0, 1280, 720) << 1.0 << PhysicalVideoRect{0, 0, 1280, 720};
  QTest::newRow("ratio 2") << QRectF(0.4, 0.6, 10, 10) << 2.0 << PhysicalVideoRect{0, 1, 20, 21};
}

void TestVideoView::physicalPixelsAreTruncated() {
  QFETCH(QRectF, logical);
  QFETCH(double, ratio);
  QFETCH(PhysicalVideoRect, physical);
  QCOMPARE(Video::toPhysical(logical, ratio), physical);
}

void TestVideoView::layoutChangesReachThePlayer() {
  ScriptedPlayerHost host;
  PlayerNative player(host.messenger(), nullptr);
  QQuickWindow window;
  window.resize(800, 600);
  // Declared after the window and the player, so it is destroyed before both.
  Video video(window.contentItem());
  video.setPosition(QPointF(10, 20));
  video.setSize(QSizeF(640, 360));
  video.setPlayer(&player);
  QTRY_COMPARE(host.argsOf("setVideoRect").size(), 1);
  const double ratio = window.effectiveDevicePixelRatio();
  QVariantMap rect = host.argsOf("setVideoRect").first();
  QCOMPARE(rect.value("left").toInt(), int(10 * ratio));
  QCOMPARE(rect.value("top").toInt(), int(20 * ratio));
  QCOMPARE(rect.value("right").toInt(), int(650 * ratio));
  QCOMPARE(rect.value("bottom").toInt(), int(380 * ratio));
  QCOMPARE(rect.value("devicePixelRatio").toDouble(), ratio);

  // Several changes in one pass send once; a sub-pixel move sends nothing.
  video.setSize(QSizeF(800, 450));
  // Position and size change before the event loop runs again, so one call carries both: bottom is
  // 75 + 450 = 525 before scaling.
  video.setPosition(QPointF(0, 75));
  QTRY_COMPARE(host.argsOf("setVideoRect").size(), 2);
  QCOMPARE(host.argsOf("setVideoRect").last().value("bottom").toInt(), int(525 * ratio));
  video.setX(0.4);
  // Gives a deferred send its chance to run; without these turns the unchanged count would prove
  // nothing.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QCOMPARE(host.argsOf("setVideoRect").size(), 2);
  // The next real change sends the rectangle as it is now.
  video.setWidth(780);
  QTRY_COMPARE(host.argsOf("setVideoRect").size(), 3);
  // The left edge is now 0.4, which truncation brings to 0.
  QCOMPARE(host.argsOf("setVideoRect").last().value("left").toInt(), 0);
}

void TestVideoView::anotherScreenScaleResendsTheRectangle() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // Fails early if the screen configuration from main did not take effect.
  QCOMPARE(screens.size(), 2);
  ScriptedPlayerHost host;
  PlayerNative player(host.messenger(), nullptr);
  QQuickWindow window;
  window.setScreen(screens[0]);
  window.resize(800, 600);
  Video video(window.contentItem());
  video.setPosition(QPointF(10, 20));
  video.setSize(QSizeF(640, 360));
  video.setPlayer(&player);
  QTRY_COMPARE(host.argsOf("setVideoRect").size(), 1);
  QCOMPARE(host.argsOf("setVideoRect").last().value("right").toInt(), 650);

  // The same logical rectangle, twice the physical pixels.
  window.setScreen(screens[1]);
  QCOMPARE(window.effectiveDevicePixelRatio(), 2.0);
  QTRY_COMPARE(host.argsOf("setVideoRect").size(), 2);
  const QVariantMap rect = host.argsOf("setVideoRect").last();
  QCOMPARE(rect.value("left").toInt(), 20);
  QCOMPARE(rect.value("top").toInt(), 40);
  QCOMPARE(rect.value("right").toInt(), 1300);
  QCOMPARE(rect.value("bottom").toInt(), 760);
  QCOMPARE(rect.value("devicePixelRatio").toDouble(), 2.0);
}

void TestVideoView::firstPictureClearsTheBoxOnce() {
  ScriptedPlayerHost host;
  PlayerNative player(host.messenger(), nullptr);
  Video video;
  // Watches from before the player is attached, so a change signalled by attaching would also
  // count against the single one expected.
  QSignalSpy changes(&video, &Video::firstPictureChanged);
  video.setPlayer(&player);
  QVERIFY(!video.firstPicture());
  player.handlePlayerEvent("playback-restart", {});
  QVERIFY(video.firstPicture());
  // A repeated restart leaves the flag set and must not signal again.
  player.handlePlayerEvent("playback-restart", {});
  QCOMPARE(changes.size(), 1);
}

int main(int argc, char** argv) {
  // Two offscreen screens side by side, the second at scale 2.
  QTemporaryFile screens;
  if (!screens.open()) return 1;
  screens.write(R"({"screens": [
    {"name": "one", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "two", "x": 1280, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
  ]})");
  // Closing flushes the text to disk, while the file itself stays until the object is destroyed at
  // the end of main.
  screens.close();
  // The platform plug-in is chosen when the application object is constructed, so this has to come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
  QGuiApplication app(argc, argv);
  TestVideoView test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_video_view.moc"
