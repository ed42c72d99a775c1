#pragma once
// The item libmpv draws into through its OpenGL render API. Its renderer creates the
// render context on the render thread at the first frame buffer and then tells the GUI
// thread, queued, that video can flow (renderContextReady).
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

 signals:
  void renderContextReady();

 private:
  friend class MpvRenderer;
  void MarkReady();

  std::shared_ptr<MpvHandle> handle_;
  bool ready_ = false;
};

}  // namespace mpv
