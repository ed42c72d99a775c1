#pragma once
// The scene graph node libmpv draws with, inside the window's own render pass. When the
// video's rectangle starts at the frame buffer's origin (the usual case: it fills the
// window) libmpv draws straight into the window's frame buffer; anywhere else it draws into
// a frame buffer of the node's own, which is then blitted into place. Either way the scene
// draws no texture for the picture: with software OpenGL that copy cost about as much as
// libmpv's own drawing. The application's views are drawn over the picture afterwards.
//
// The node makes libmpv's render context at its first sync and then tells the item,
// queued on the GUI thread, that video can flow.
#include <QMatrix4x4>
#include <QPointer>
#include <QSGRenderNode>
#include <QSize>
#include <memory>

struct mpv_render_context;
class QOpenGLFramebufferObject;

namespace mpv {

class MpvHandle;
class MpvVideoItem;

class MpvRenderNode : public QSGRenderNode {
 public:
  MpvRenderNode(std::shared_ptr<MpvHandle> handle, QPointer<MpvVideoItem> item);
  ~MpvRenderNode() override;

  // On the render thread while the GUI thread waits; the OpenGL context is current.
  void Sync(const QSizeF& size);

  void prepare() override;
  void render(const RenderState* state) override;
  void releaseResources() override;
  StateFlags changedStates() const override;
  RenderingFlags flags() const override;
  QRectF rect() const override;

 private:
  static void OnUpdate(void* self);
  void CreateContext();
  void Draw(int fbo, int width, int height, bool flip);

  std::shared_ptr<MpvHandle> handle_;
  QPointer<MpvVideoItem> item_;
  mpv_render_context* context_ = nullptr;
  bool tried_ = false;
  QSizeF size_;
  QMatrix4x4 matrix_;
  // Only for a rectangle away from the frame buffer's origin.
  std::unique_ptr<QOpenGLFramebufferObject> own_;
};

}  // namespace mpv
