// A player made while the main window shows nothing (minimised or hidden), as the next
// episode's is: libmpv cannot draw until the window draws again, yet commands must not wait
// for that; the picture comes once the window shows.
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "plugin_window_fixture.h"

#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using engine::MethodResponse;

namespace {

constexpr int kWait = 20000;

using player_testing::near;

}  // namespace

class TestPlayerHiddenWindow : public player_testing::PluginWindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void newPlayerPlaysWhileTheWindowShowsNothing();

};

void TestPlayerHiddenWindow::initTestCase() {
  // The application's view over the video: transparent but for a corner.
  openWindow("import QtQuick\nItem { Rectangle { x: 0; y: 0; width: 20; height: 20; color: \"#00ff00\" } }");
}

void TestPlayerHiddenWindow::cleanupTestCase() { closeWindow(); }

void TestPlayerHiddenWindow::newPlayerPlaysWhileTheWindowShowsNothing() {
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  window_->hide();
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isExposed(), kWait);

  QCOMPARE(call("initialize").value, QVariant(true));
  QVERIFY(call("setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}}).isSuccess());
  QVERIFY(call("setProperty", QVariantMap{{"name", "pause"}, {"value", "yes"}}).isSuccess());
  QVERIFY(call("setVisible", QVariantMap{{"visible", true}}).isSuccess());
  const qreal ratio = window_->effectiveDevicePixelRatio();
  const QRectF rect(80, 60, 320, 240);
  QVERIFY(call("setVideoRect", QVariantMap{{"left", int(rect.left() * ratio)},
                                           {"top", int(rect.top() * ratio)},
                                           {"right", int(rect.right() * ratio)},
                                           {"bottom", int(rect.bottom() * ratio)}})
              .isSuccess());
  const MethodResponse loaded = call("command", QVariantMap{{"args", QVariantList{"loadfile", clip_}}});
  QVERIFY2(loaded.isSuccess(), qPrintable(loaded.code + ": " + loaded.message));
  QTRY_VERIFY_WITH_TIMEOUT(eventNames_.contains("playback-restart"), kWait);
  QVERIFY(!window_->isExposed());

  // Shown again: the clip's picture (red above, blue below) fills the rectangle.
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  const QPointF upper(rect.left() + 240, rect.top() + 40);
  const QPointF lower(rect.left() + 160, rect.top() + 200);
  QImage image;
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, upper), QColor(255, 0, 0))), kWait);
  QVERIFY2(near(pixel(image, lower), QColor(0, 0, 255)), qPrintable(pixel(image, lower).name()));
  QVERIFY(call("dispose").isSuccess());
}

QTEST_MAIN(TestPlayerHiddenWindow)
#include "test_player_hidden_window.moc"
