#include "host/player/mpv_video_item.h"

#include "host/player/mpv_player.h"
#include "host/player/mpv_render_node.h"

#include <QPointer>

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
  auto* renderNode = static_cast<MpvRenderNode*>(node);
  if (!renderNode) renderNode = new MpvRenderNode(handle_, QPointer<MpvVideoItem>(this));
  renderNode->Sync(size());
  renderNode->markDirty(QSGNode::DirtyMaterial);
  return renderNode;
}

void MpvVideoItem::MarkReady() {
  if (ready_) return;
  ready_ = true;
  emit renderContextReady();
}

}  // namespace mpv
