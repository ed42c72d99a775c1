// A player made while the main window shows nothing (minimised or hidden), as the next
// episode's is: libmpv cannot draw until the window draws again, yet commands must not wait
// for that; the picture comes once the window shows.
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "test_clip.h"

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

bool near(const QColor& a, const QColor& b, int tolerance = 48) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestPlayerHiddenWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void newPlayerPlaysWhileTheWindowShowsNothing();

 private:
  MethodResponse call(const QString& method, const QVariant& args = {});

  QTemporaryDir dir_;
  QString clip_;
  std::unique_ptr<host::MainWindow> window_;
  std::unique_ptr<engine::MethodChannel> methods_;
  std::unique_ptr<engine::EventChannel> events_;
  QStringList eventNames_;
};

MethodResponse TestPlayerHiddenWindow::call(const QString& method, const QVariant& args) {
  std::optional<MethodResponse> response;
  methods_->invokeMethod(method, args, [&response](const MethodResponse& r) { response = r; });
  if (!QTest::qWaitFor([&] { return response.has_value(); }, kWait))
    return MethodResponse::error("TIMEOUT", method);
  return *response;
}

void TestPlayerHiddenWindow::initTestCase() {
  QVERIFY(dir_.isValid());
  clip_ = player_testing::makeTestClip(dir_.path());
  QVERIFY(!clip_.isEmpty());
  window_ = std::make_unique<host::MainWindow>(nullptr);
  host::registerPlugins(*window_->plugins());
  // The application's view over the video: transparent but for a corner.
  QQmlComponent component(window_->qmlEngine());
  component.setData("import QtQuick\nItem { Rectangle { x: 0; y: 0; width: 20; height: 20; color: \"#00ff00\" } }",
                    QUrl());
  auto* view = qobject_cast<QQuickItem*>(component.create());
  QVERIFY2(view, qPrintable(component.errorString()));
  view->setParent(window_->contentItem());
  view->setParentItem(window_->contentItem());
  view->setSize(window_->contentItem()->size());
  QCOMPARE(window_->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
  methods_ = std::make_unique<engine::MethodChannel>("vor.izuvaduzaza/mpv_player");
  events_ = std::make_unique<engine::EventChannel>("vor.izuvaduzaza/mpv_player/events");
  connect(events_.get(), &engine::EventChannel::event, this, [this](const QVariant& value) {
    const auto map = value.toMap();
    if (map.value("type") == "event") eventNames_ << map.value("name").toString();
  });
  events_->listen();
}

void TestPlayerHiddenWindow::cleanupTestCase() {
  events_.reset();
  methods_.reset();
  window_.reset();
}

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
  auto pixel = [&](const QImage& image, QPointF p) { return image.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
  QImage image;
  QTRY_VERIFY_WITH_TIMEOUT((image = window_->grabWindow(), near(pixel(image, upper), QColor(255, 0, 0))), kWait);
  QVERIFY2(near(pixel(image, lower), QColor(0, 0, 255)), qPrintable(pixel(image, lower).name()));
  QVERIFY(call("dispose").isSuccess());
}

QTEST_MAIN(TestPlayerHiddenWindow)
#include "test_player_hidden_window.moc"
