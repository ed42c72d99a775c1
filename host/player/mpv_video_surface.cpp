/*
 * Keeps the layer that holds the players' video items at the bottom of the main window's content.
 * Install makes a surface current; EnsureInitialized then checks the graphics API and finds or
 * makes the container, and until it has succeeded AddChild and SetVisible do nothing. The current
 * surface and the container sit in separate static slots, so a new surface takes over the
 * container already made for the same window.
 */
#include "host/player/mpv_video_surface.h"

#include "host/player/mpv_debug_log.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>
#include <limits>

namespace mpv {

namespace {

std::unique_ptr<MpvVideoSurface>& CurrentSlot() {
  static std::unique_ptr<MpvVideoSurface> current;
  return current;
}

// One container per main window, kept for the window's life.
QPointer<QQuickItem>& ContainerSlot() {
  static QPointer<QQuickItem> container;
  return container;
}

// Without a renderer interface on the window, the application-wide graphics API decides.
bool DrawsWithOpenGL(QQuickWindow* window) {
  QSGRendererInterface* renderer = window->rendererInterface();
  const auto api = renderer ? renderer->graphicsApi() : QQuickWindow::graphicsApi();
  return api == QSGRendererInterface::OpenGL;
}

QQuickItem* EnsureContainer(QQuickWindow* root) {
  QPointer<QQuickItem>& container = ContainerSlot();
  if (container && container->window() == root) return container.data();
  QQuickItem* content = root->contentItem();
  auto* item = new QQuickItem(content);
  item->setObjectName(QStringLiteral("mpvVideoContainer"));
  // Below every view of the application.
  item->setZ(std::numeric_limits<qreal>::lowest());
  // The new item is already among these children, and stackBefore needs a sibling other than the
  // item itself.
  const auto children = content->childItems();
  if (!children.isEmpty() && children.first() != item) item->stackBefore(children.first());
  item->setSize(content->size());
  // The item is the context of both connections, so they end when it is destroyed.
  QObject::connect(content, &QQuickItem::widthChanged, item, [item, content] { item->setWidth(content->width()); });
  QObject::connect(content, &QQuickItem::heightChanged, item, [item, content] { item->setHeight(content->height()); });
  container = item;
  return item;
}

}  // namespace

MpvVideoSurface::MpvVideoSurface(QQuickWindow* root) : root_(root) {}

void MpvVideoSurface::Install(std::unique_ptr<MpvVideoSurface> surface) {
  // The old surface is destroyed last, when the slot already holds the new one.
  auto previous = std::move(CurrentSlot());
  CurrentSlot() = std::move(surface);
  previous.reset();
}

MpvVideoSurface* MpvVideoSurface::Current() { return CurrentSlot().get(); }

QQuickItem* MpvVideoSurface::EnsureInitialized() {
  if (!root_) return nullptr;
  if (!DrawsWithOpenGL(root_)) {
    qWarning("MpvVideoSurface: the main window does not draw with OpenGL, so no video can be shown in it "
             "(a software or offscreen platform?)");
    return nullptr;
  }
  container_ = EnsureContainer(root_);
  container_->setVisible(true);
  return container_.data();
}

void MpvVideoSurface::AddChild(QQuickItem* child, const VideoRect& rect, double scale) {
  if (!child || !container_ || !root_) return;
  child->setParentItem(container_);
  child->setVisible(true);
  // Physical pixels become the scene's logical units. With ratio 2, scale 1.5, left 100 and right
  // 300, the margin is 2, x is 98 / 2 = 49 and the width is 204 / 2 = 102.
  const qreal ratio = root_->effectiveDevicePixelRatio();
  const int margin = static_cast<int>(std::ceil(scale));
  child->setPosition(QPointF((qint64(rect.left) - margin) / ratio, (qint64(rect.top) - margin) / ratio));
  child->setSize(QSizeF((qint64(rect.right) - rect.left + 2 * margin) / ratio,
                        (qint64(rect.bottom) - rect.top + 2 * margin) / ratio));
}

void MpvVideoSurface::SetVisible(bool visible) {
  if (!container_) return;
  container_->setVisible(visible);
}

}  // namespace mpv
