#pragma once
// The item libmpv draws into through its OpenGL render API: its paint node (an
// MpvRenderNode in a clip node of the item's rectangle) draws the picture in the scene's own
// render pass, under the items above it. The node makes the render context at the first
// sync and then tells the GUI thread, queued, that video can flow (renderContextReady).
#include <QQuickItem>
#include <memory>

namespace mpv {

class MpvHandle;

class MpvVideoItem : public QQuickItem {
  Q_OBJECT
 public:
  MpvVideoItem(std::shared_ptr<MpvHandle> handle, QQuickItem* parent);
  ~MpvVideoItem() override;

 protected:
  QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

 signals:
  void renderContextReady();

 private:
  friend class MpvRenderNode;
  void MarkReady();

  std::shared_ptr<MpvHandle> handle_;
  bool ready_ = false;
};

}  // namespace mpv
