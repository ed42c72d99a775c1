#include "main/renderer_warm_up.h"

#include "main/app_startup.h"

#include <QCoreApplication>
#include <QQuickWindow>

RendererWarmUp::RendererWarmUp(QQuickItem* parent) : QQuickItem(parent) {
  // Start-up goes on after the first frame in long stretches on the GUI thread (its next step
  // is often waiting when the frame is done): the first step reached once the frame is up starts
  // the warm-up at once, not after the stretch.
  connect(&AppStartup::instance(), &AppStartup::stepReached, this, [this] {
    if (firstFrameUp_) start();
  });
}

void RendererWarmUp::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange && value.window) watch(value.window);
}

void RendererWarmUp::watch(QQuickWindow* window) {
  if (watching_) return;
  watching_ = true;
  connect(
      window, &QQuickWindow::frameSwapped, this,
      [this] {
        if (firstFrameUp_.exchange(true)) return;
        QMetaObject::invokeMethod(this, &RendererWarmUp::start, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
}

void RendererWarmUp::start() {
  QQuickWindow* target = window();
  if (started_ || !target) return;
  started_ = true;
  drawing_ = true;
  emit drawingChanged();
  // The frame that carries the children ends the warm-up; the renderer compiles while drawing it.
  connect(
      target, &QQuickWindow::afterSynchronizing, this,
      [this] { QMetaObject::invokeMethod(this, &RendererWarmUp::stop, Qt::QueuedConnection); },
      static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
  // Synchronised now rather than at the platform's next frame tick, which this thread would
  // only see after its next long stretch: the render thread draws while this one goes on.
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(target, &request);
}

void RendererWarmUp::stop() {
  if (!drawing_) return;
  drawing_ = false;
  emit drawingChanged();
}
