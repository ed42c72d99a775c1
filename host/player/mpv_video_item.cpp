#include "host/player/mpv_video_item.h"

#include "host/player/mpv_player.h"
#include "host/player/mpv_render_node.h"

#include <QPointer>
#include <QSGClipNode>
#include <QSGGeometry>

namespace mpv {

MpvVideoItem::MpvVideoItem(std::shared_ptr<MpvHandle> handle, QQuickItem* parent)
    : QQuickItem(parent), handle_(std::move(handle)) {
  setObjectName(QStringLiteral("mpvVideo"));
  setFlag(ItemHasContents, true);
}

MpvVideoItem::~MpvVideoItem() = default;

QSGNode* MpvVideoItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
  // Runs on the render thread while the GUI thread waits.
  if (width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  // The render node sits in a clip node of the item's own rectangle. The scene's renderer
  // draws without its depth buffer while a render node is in the scene; when the last one
  // left alone it sometimes went on with batches built around it, and the page under the
  // player came back without its opaque parts or with torn shapes. A clip node leaving with
  // it makes the renderer rebuild every batch.
  auto* clip = static_cast<QSGClipNode*>(node);
  if (!clip) {
    clip = new QSGClipNode;
    clip->setIsRectangular(true);
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    clip->setGeometry(geometry);
    clip->setFlag(QSGNode::OwnsGeometry);
    clip->appendChildNode(new MpvRenderNode(handle_, QPointer<MpvVideoItem>(this)));
  }
  if (clip->clipRect() != boundingRect()) {
    clip->setClipRect(boundingRect());
    QSGGeometry::updateRectGeometry(clip->geometry(), boundingRect());
    clip->markDirty(QSGNode::DirtyGeometry);
  }
  auto* renderNode = static_cast<MpvRenderNode*>(clip->firstChild());
  renderNode->Sync(size());
  renderNode->markDirty(QSGNode::DirtyMaterial);
  return clip;
}

void MpvVideoItem::MarkReady() {
  if (ready_) return;
  ready_ = true;
  emit renderContextReady();
}

}  // namespace mpv
