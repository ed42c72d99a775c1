// Real video pixels: the player plug-in registered in the host's main window draws the
// clip (red above, blue below) into the rectangle the application sends, under the
// application's views, and nothing outside it.
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "mpv/player.h"
#include "mpv/video_view.h"
#include "plugin_window_fixture.h"
#include "wait_task.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using engine::MethodResponse;

namespace {

constexpr int kWait = 20000;
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kOverlay(0, 255, 0);

using player_testing::near;

}  // namespace

class TestPlayerVideo : public player_testing::PluginWindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void videoShowsInsideTheRectangleUnderTheViews();
  void videoViewPlacesThePictureAndClearsItsBox();
  void rectangleSentBeforeThePlayerStartedPlacesItsPicture();
  void pictureFillsRectanglesAtTheWindowsEdges_data();
  void pictureFillsRectanglesAtTheWindowsEdges();

};

void TestPlayerVideo::initTestCase() {
  // The application's view: opaque over a corner of the video, transparent elsewhere.
  openWindow("import QtQuick\nItem { Rectangle { objectName: \"overlay\"; x: 100; y: 80; width: 60; "
                    "height: 60; color: \"#00ff00\" } }");
}

void TestPlayerVideo::cleanupTestCase() { closeWindow(); }

void TestPlayerVideo::videoShowsInsideTheRectangleUnderTheViews() {
  // Sent before the window has ever shown, so before libmpv can draw into it: the file
  // must still play with its picture once the window shows.
  std::vector<std::optional<MethodResponse>> replies(5);
  auto send = [&](int at, const QString& method, const QVariant& args) {
    methods_->invokeMethod(method, args, [&replies, at](const MethodResponse& r) { replies[at] = r; });
  };
  send(0, "initialize", {});
  send(1, "setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}});
  send(2, "setProperty", QVariantMap{{"name", "pause"}, {"value", "yes"}});
  send(3, "command", QVariantMap{{"args", QVariantList{"loadfile", clip_}}});
  send(4, "setVisible", QVariantMap{{"visible", true}});
  QCOMPARE(call("isInitialized").value, QVariant(true));

  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r.has_value(); }),
                           kWait);
  QCOMPARE(replies[0]->value, QVariant(true));
  for (const auto& r : replies) QVERIFY2(r->isSuccess(), qPrintable(r->message));

  // 320 x 240 logical pixels at (80, 60): the clip scaled twice, filling the rectangle.
  const qreal ratio = window_->effectiveDevicePixelRatio();
  const QRectF rect(80, 60, 320, 240);
  QVERIFY(call("setVideoRect", QVariantMap{{"left", int(rect.left() * ratio)},
                                           {"top", int(rect.top() * ratio)},
                                           {"right", int((rect.left() + rect.width()) * ratio)},
                                           {"bottom", int((rect.top() + rect.height()) * ratio)},
                                           {"devicePixelRatio", ratio}})
              .isSuccess());
  QTRY_VERIFY_WITH_TIMEOUT(eventNames_.contains("playback-restart"), kWait);

  const QColor background = window_->color();
  const QPointF upper(rect.left() + 240, rect.top() + 40);   // red half
  const QPointF lower(rect.left() + 160, rect.top() + 200);  // blue half
  const QPointF overlay(130, 110);                           // the view above the video
  const QPointF outside[] = {{20, 20}, {rect.left() - 10, rect.top() + 100}, {rect.right() + 20, rect.bottom() + 20},
                             {rect.left() + 100, rect.bottom() + 10}};
  QImage image;
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, upper), kRed)), kWait);
  // Upright: red stays above blue.
  QVERIFY2(near(pixel(image, lower), kBlue), qPrintable(pixel(image, lower).name()));
  QVERIFY2(near(pixel(image, overlay), kOverlay, 0), qPrintable(pixel(image, overlay).name()));
  for (const QPointF& p : outside)
    QVERIFY2(near(pixel(image, p), background, 0), qPrintable(QStringLiteral("(%1, %2): %3")
                                                                    .arg(p.x())
                                                                    .arg(p.y())
                                                                    .arg(pixel(image, p).name())));
  // The picture fills the rectangle up to its edges.
  QVERIFY(near(pixel(image, rect.topLeft() + QPointF(2, 2)), kRed));
  QVERIFY(near(pixel(image, rect.bottomRight() - QPointF(3, 3)), kBlue));

  // Hidden: nothing is drawn where the video was; the view above stays.
  QVERIFY(call("setVisible", QVariantMap{{"visible", false}}).isSuccess());
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, upper), background, 0)), kWait);
  QVERIFY(near(pixel(image, overlay), kOverlay, 0));

  QVERIFY(call("dispose").isSuccess());
  QCOMPARE(call("isInitialized").value, QVariant(false));

  // A new player draws in the same place; it is still playing when the window goes.
  eventNames_.clear();
  QCOMPARE(call("initialize").value, QVariant(true));
  QVERIFY(call("setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}}).isSuccess());
  QVERIFY(call("setVisible", QVariantMap{{"visible", true}}).isSuccess());
  QVERIFY(call("setVideoRect", QVariantMap{{"left", int(rect.left() * ratio)},
                                           {"top", int(rect.top() * ratio)},
                                           {"right", int((rect.left() + rect.width()) * ratio)},
                                           {"bottom", int((rect.top() + rect.height()) * ratio)}})
              .isSuccess());
  QVERIFY(call("command", QVariantMap{{"args", QVariantList{"loadfile", clip_}}}).isSuccess());
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, lower), kBlue)), kWait);
  QVERIFY(near(pixel(image, overlay), kOverlay, 0));

  // "initialize" over a playing player: the old picture goes, the new surface starts hidden.
  QCOMPARE(call("initialize").value, QVariant(true));
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, lower), background, 0)), kWait);
  QVERIFY(call("setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}}).isSuccess());
  QVERIFY(call("setVisible", QVariantMap{{"visible", true}}).isSuccess());
  QVERIFY(call("setVideoRect", QVariantMap{{"left", 0}, {"top", 0}, {"right", 160}, {"bottom", 120}}).isSuccess());
  QVERIFY(call("command", QVariantMap{{"args", QVariantList{"loadfile", clip_}}}).isSuccess());
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, QPointF(80 / ratio, 100 / ratio)), kBlue)),
                           kWait);
  QVERIFY(near(pixel(image, lower), background, 0));

  // Edges: only integers count (a 64-bit one by its low 32 bits); the ratio sent does
  // not move the picture.
  auto* video = window_->contentItem()->findChild<QQuickItem*>("mpvVideo");
  QVERIFY(video);
  QVERIFY(call("setVideoRect", QVariantMap{{"left", 20.5},
                                           {"top", qlonglong(10)},
                                           {"right", (qlonglong(1) << 32) + 200},
                                           {"bottom", 130},
                                           {"devicePixelRatio", 3.0}})
              .isSuccess());
  QCOMPARE(video->mapRectToScene(video->boundingRect()), QRectF(0, 10 / ratio, 200 / ratio, 120 / ratio));
}

// The application's side end to end: a Video view with a control above it, the Player
// opening the clip; black until the first picture, then the picture in the view's place.
void TestPlayerVideo::videoViewPlacesThePictureAndClearsItsBox() {
  window_->show();  // shown here too: the function runs alone as well
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  auto* video = new Video(window_->contentItem());
  video->setPosition(QPointF(480, 320));
  video->setSize(QSizeF(320, 240));
  auto* control = new QQuickItem(video);  // stands for the controls overlay
  QQmlComponent component(window_->qmlEngine());
  component.setData("import QtQuick\nRectangle { width: 40; height: 40; color: \"#00ff00\" }", QUrl());
  auto* square = qobject_cast<QQuickItem*>(component.create());
  QVERIFY(square);
  square->setParent(control);
  square->setParentItem(control);
  square->setPosition(QPointF(10, 10));

  auto player = Player::create();
  video->setPlayer(player.get());
  const QRectF rect(video->position(), video->size());
  const QPointF inside(rect.left() + 200, rect.top() + 40);  // red half, clear of the control
  const QPointF controlPoint(rect.left() + 30, rect.top() + 30);
  QImage image;
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, inside), Qt::black, 0)), kWait);
  QVERIFY(near(pixel(image, controlPoint), kOverlay, 0));

  wait(player->setProperty("ao", "null"));
  wait(player->open(Media{clip_, {}, {}}, false));
  QTRY_VERIFY_WITH_TIMEOUT(video->firstPicture(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, inside), kRed)), kWait);
  QVERIFY(near(pixel(image, QPointF(rect.left() + 160, rect.bottom() - 20)), kBlue));
  QVERIFY(near(pixel(image, controlPoint), kOverlay, 0));
  QVERIFY(near(pixel(image, QPointF(rect.left() - 10, rect.top() + 100)), window_->color(), 0));

  // The view moves: the picture follows.
  video->setPosition(QPointF(40, 360));
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, QPointF(240, 400)), kRed)), kWait);
  wait(player->dispose());
  delete video;
}

// The next item's player: the view already has its place and sends it to the new player at
// once, before that player has started its native side (which places a new picture at a
// default place). The picture still shows where the view is.
void TestPlayerVideo::rectangleSentBeforeThePlayerStartedPlacesItsPicture() {
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  auto* video = new Video(window_->contentItem());
  video->setPosition(QPointF(480, 320));
  video->setSize(QSizeF(320, 240));
  {
    auto first = Player::create();  // the item before, its native side started and gone
    video->setPlayer(first.get());
    wait(first->setProperty("ao", "null"));
    wait(first->dispose());
  }
  auto player = Player::create();
  video->setPlayer(player.get());
  // The view's rectangle is sent in the next turn of the event loop, before any call starts
  // the new player's native side.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  wait(player->setProperty("ao", "null"));
  wait(player->open(Media{clip_, {}, {}}, false));
  QTRY_VERIFY_WITH_TIMEOUT(video->firstPicture(), kWait);
  const QPointF inside(480 + 200, 320 + 40);
  QImage image;
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, inside), kRed)), kWait);
  QVERIFY(near(pixel(image, QPointF(480 + 160, 320 + 220)), kBlue));
  wait(player->dispose());
  delete video;
}

// libmpv draws straight into the window's frame buffer when the rectangle starts at the
// buffer's origin (its lower left corner) and blits from a buffer of its own otherwise, the
// rectangle running past the window's edges among them. Rectangles and points are fractions
// of the window.
void TestPlayerVideo::pictureFillsRectanglesAtTheWindowsEdges_data() {
  QTest::addColumn<QRectF>("rect");
  QTest::addColumn<QPointF>("outside");  // (-1, -1): the rectangle covers the window
  QTest::newRow("whole window") << QRectF(0, 0, 1, 1) << QPointF(-1, -1);
  QTest::newRow("lower left quarter") << QRectF(0, 0.5, 0.5, 0.5) << QPointF(0.75, 0.25);
  QTest::newRow("past every edge") << QRectF(-0.25, -0.25, 1.5, 1.5) << QPointF(-1, -1);
}

void TestPlayerVideo::pictureFillsRectanglesAtTheWindowsEdges() {
  QFETCH(QRectF, rect);
  QFETCH(QPointF, outside);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  const QSizeF size = window_->size();
  const qreal ratio = window_->effectiveDevicePixelRatio();
  auto at = [&](qreal x, qreal y) { return QPointF(x * size.width(), y * size.height()); };
  auto edge = [&](qreal fraction, qreal length) { return int(std::floor(fraction * length * ratio)); };

  QCOMPARE(call("initialize").value, QVariant(true));
  QVERIFY(call("setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}}).isSuccess());
  QVERIFY(call("setVisible", QVariantMap{{"visible", true}}).isSuccess());
  QVERIFY(call("setVideoRect", QVariantMap{{"left", edge(rect.left(), size.width())},
                                           {"top", edge(rect.top(), size.height())},
                                           {"right", edge(rect.right(), size.width())},
                                           {"bottom", edge(rect.bottom(), size.height())}})
              .isSuccess());
  QVERIFY(call("command", QVariantMap{{"args", QVariantList{"loadfile", clip_}}}).isSuccess());

  // Red above blue, away from the subtitle at the bottom's middle.
  const QPointF upper = at(rect.left() + 0.3 * rect.width(), rect.top() + 0.35 * rect.height());
  const QPointF lower = at(rect.left() + 0.3 * rect.width(), rect.top() + 0.65 * rect.height());
  QImage image;
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, upper), kRed)), kWait);
  QVERIFY2(near(pixel(image, lower), kBlue), qPrintable(pixel(image, lower).name()));
  QVERIFY2(near(pixel(image, QPointF(130, 110)), kOverlay, 0), "the view stays above the picture");
  if (outside.x() >= 0) {
    const QPointF point = at(outside.x(), outside.y());
    QVERIFY2(near(pixel(image, point), window_->color(), 0), qPrintable(pixel(image, point).name()));
  }
  QVERIFY(call("dispose").isSuccess());
}

int main(int argc, char** argv) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  TestPlayerVideo test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_player_video.moc"
