#pragma once
// The host's main window with the real player plug-in registered, an application view drawn
// over the video, the player's channels, and the names of the events it sends: what the
// tests of real video pixels share.
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "test_clip.h"

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace player_testing {

inline bool near(const QColor& a, const QColor& b, int tolerance = 48) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

class PluginWindowTest : public QObject {
 protected:
  static constexpr int kCallWait = 20000;

  // Makes the clip, the window with `viewQml` over the video, and the channels. Check
  // QTest::currentTestFailed() after it.
  void openWindow(const QByteArray& viewQml) {
    QVERIFY(dir_.isValid());
    clip_ = makeTestClip(dir_.path());
    QVERIFY(!clip_.isEmpty());
    window_ = std::make_unique<host::MainWindow>(nullptr);
    host::registerPlugins(*window_->plugins());
    QQmlComponent component(window_->qmlEngine());
    component.setData(viewQml, QUrl());
    auto* view = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    view->setParent(window_->contentItem());  // a visual parent alone does not own it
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

  void closeWindow() {
    events_.reset();
    methods_.reset();
    window_.reset();
  }

  engine::MethodResponse call(const QString& method, const QVariant& args = {}) {
    std::optional<engine::MethodResponse> response;
    methods_->invokeMethod(method, args, [&response](const engine::MethodResponse& r) { response = r; });
    if (!QTest::qWaitFor([&] { return response.has_value(); }, testing_support::scaledWaitMs(kCallWait)))
      return engine::MethodResponse::error("TIMEOUT", method);
    return *response;
  }

  // A pixel of a grabbed window picture at a point in logical coordinates.
  QColor pixel(const QImage& image, QPointF logical) const {
    const qreal ratio = window_->effectiveDevicePixelRatio();
    return image.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
  }

  QTemporaryDir dir_;
  QString clip_;
  std::unique_ptr<host::MainWindow> window_;
  std::unique_ptr<engine::MethodChannel> methods_;
  std::unique_ptr<engine::EventChannel> events_;
  QStringList eventNames_;
};

}  // namespace player_testing
