#pragma once
// The item libmpv draws into through its OpenGL render API. Its renderer creates the
// render context on the render thread at the first frame buffer and then tells the GUI
// thread, queued, that video can flow (renderContextReady).
//
// libmpv fills its whole frame buffer (picture and black bars, alpha 1), so the scene draws
// that texture as an opaque layer, pixel for pixel: no blending with what lies below and no
// filtering. With software OpenGL that copy costs about as much as libmpv's own drawing.
#include <QQuickFramebufferObject>
#include <memory>

namespace mpv {

class MpvHandle;

class MpvVideoItem : public QQuickFramebufferObject {
  Q_OBJECT
 public:
  MpvVideoItem(std::shared_ptr<MpvHandle> handle, QQuickItem* parent);
  ~MpvVideoItem() override;

  Renderer* createRenderer() const override;

 protected:
  QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

 signals:
  void renderContextReady();

 private:
  friend class MpvRenderer;
  void MarkReady();

  std::shared_ptr<MpvHandle> handle_;
  bool ready_ = false;
};

}  // namespace mpv
