#include "host/player/mpv_video_item.h"

#include "host/player/mpv_library.h"
#include "host/player/mpv_player.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <mpv/render_gl.h>

namespace mpv {

namespace {

void* GetProcAddress(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// Runs `task` on the GUI thread in a later turn, if the item still exists by then.
void PostToItem(const QPointer<MpvVideoItem>& item, void (*task)(MpvVideoItem*)) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app, [item, task] {
        if (item) task(item.data());
      },
      Qt::QueuedConnection);
}

}  // namespace

class MpvRenderer : public QQuickFramebufferObject::Renderer {
 public:
  MpvRenderer(std::shared_ptr<MpvHandle> handle, QPointer<MpvVideoItem> item)
      : handle_(std::move(handle)), item_(std::move(item)) {}

  ~MpvRenderer() override {
    // The render context goes before this reference to the core is released.
    if (context_) {
      mpvlib::mpv_render_context_set_update_callback(context_, nullptr, nullptr);
      mpvlib::mpv_render_context_free(context_);
    }
    handle_.reset();
  }

  QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
    if (!context_ && !tried_) CreateContext();
    return new QOpenGLFramebufferObject(size);
  }

  void render() override {
    if (!context_) return;
    QOpenGLFramebufferObject* fbo = framebufferObject();
    mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
    int flip = 0;  // the frame buffer's texture is shown as it is: upright
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpvlib::mpv_render_context_render(context_, params);
    QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  static void OnUpdate(void* self) {
    PostToItem(static_cast<MpvRenderer*>(self)->item_, [](MpvVideoItem* item) { item->update(); });
  }

  void CreateContext() {
    tried_ = true;
    mpv_opengl_init_params glInit{&GetProcAddress, nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int error = mpvlib::mpv_render_context_create(&context_, handle_->get(), params);
    if (error < 0) {
      context_ = nullptr;
      qWarning("MpvVideoItem: libmpv cannot draw into this window (error %d: %s); playback goes on without video",
               error, mpvlib::mpv_error_string(error));
    } else {
      mpvlib::mpv_render_context_set_update_callback(context_, &MpvRenderer::OnUpdate, this);
    }
    // Either way the commands waiting for the video may go now.
    PostToItem(item_, [](MpvVideoItem* item) { item->MarkReady(); });
  }

  std::shared_ptr<MpvHandle> handle_;
  QPointer<MpvVideoItem> item_;
  mpv_render_context* context_ = nullptr;
  bool tried_ = false;
};

MpvVideoItem::MpvVideoItem(std::shared_ptr<MpvHandle> handle, QQuickItem* parent)
    : QQuickFramebufferObject(parent), handle_(std::move(handle)) {
  setObjectName(QStringLiteral("mpvVideo"));
  setSmooth(false);  // the frame buffer has the item's size in pixels: nothing to filter
}

MpvVideoItem::~MpvVideoItem() = default;

QQuickFramebufferObject::Renderer* MpvVideoItem::createRenderer() const {
  // Runs on the render thread while the GUI thread waits.
  return new MpvRenderer(handle_, QPointer<MpvVideoItem>(const_cast<MpvVideoItem*>(this)));
}

QSGNode* MpvVideoItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) {
  // Runs on the render thread while the GUI thread waits. The base class wraps each new frame
  // buffer's texture as one with an alpha channel, which the scene blends; the same texture
  // wrapped without one is drawn opaque. The node owns its texture, so each replacement frees
  // the wrapper it replaces.
  QSGNode* result = QQuickFramebufferObject::updatePaintNode(node, data);
  auto* textureNode = dynamic_cast<QSGSimpleTextureNode*>(result);
  QSGTexture* texture = textureNode ? textureNode->texture() : nullptr;
  if (texture && texture->hasAlphaChannel() && textureNode->ownsTexture()) {
    auto* native = texture->nativeInterface<QNativeInterface::QSGOpenGLTexture>();
    if (native && window())
      textureNode->setTexture(
          QNativeInterface::QSGOpenGLTexture::fromNative(native->nativeTexture(), window(), texture->textureSize()));
  }
  return result;
}

void MpvVideoItem::MarkReady() {
  if (ready_) return;
  ready_ = true;
  emit renderContextReady();
}

}  // namespace mpv
