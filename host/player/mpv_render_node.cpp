#include "host/player/mpv_render_node.h"

#include "host/player/mpv_library.h"
#include "host/player/mpv_player.h"
#include "host/player/mpv_video_item.h"

#include <QCoreApplication>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <cmath>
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

MpvRenderNode::MpvRenderNode(std::shared_ptr<MpvHandle> handle, QPointer<MpvVideoItem> item)
    : handle_(std::move(handle)), item_(std::move(item)) {}

MpvRenderNode::~MpvRenderNode() {
  // The scene graph's context is current here. The render context goes before this
  // reference to the core is released.
  own_.reset();
  if (context_) {
    mpvlib::mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    mpvlib::mpv_render_context_free(context_);
  }
  handle_.reset();
}

void MpvRenderNode::Sync(const QSizeF& size) {
  size_ = size;
  if (!context_ && !tried_) CreateContext();
}

void MpvRenderNode::CreateContext() {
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
    mpvlib::mpv_render_context_set_update_callback(context_, &MpvRenderNode::OnUpdate, this);
  }
  // Either way the commands waiting for the video may go now.
  PostToItem(item_, [](MpvVideoItem* item) { item->MarkReady(); });
}

void MpvRenderNode::OnUpdate(void* self) {
  PostToItem(static_cast<MpvRenderNode*>(self)->item_, [](MpvVideoItem* item) { item->update(); });
}

void MpvRenderNode::Draw(int fbo, int width, int height, bool flip) {
  mpv_opengl_fbo target{fbo, width, height, 0};
  int flipY = flip ? 1 : 0;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                               {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpvlib::mpv_render_context_render(context_, params);
}

void MpvRenderNode::render(const RenderState* state) {
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  if (!context_ || !gl || size_.isEmpty()) return;
  QOpenGLExtraFunctions* f = gl->extraFunctions();
  GLint target = 0;
  f->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  GLint viewport[4] = {};
  f->glGetIntegerv(GL_VIEWPORT, viewport);

  // The item's corners in the frame buffer's pixels (OpenGL's: origin at the bottom left).
  const QMatrix4x4 toClip = *state->projectionMatrix() * matrix_;
  auto toPixels = [&](const QPointF& local) {
    const QPointF clip = toClip.map(local);
    return QPoint(qRound(viewport[0] + (clip.x() + 1) / 2 * viewport[2]),
                  qRound(viewport[1] + (clip.y() + 1) / 2 * viewport[3]));
  };
  const QPoint top = toPixels(QPointF(0, 0));
  const QPoint bottom = toPixels(QPointF(size_.width(), size_.height()));
  const int left = std::min(top.x(), bottom.x()), right = std::max(top.x(), bottom.x());
  const int low = std::min(top.y(), bottom.y()), high = std::max(top.y(), bottom.y());
  // Upright in a frame buffer whose rows go bottom to top, as the window's do.
  const bool flip = top.y() > bottom.y();
  if (right <= left || high <= low) return;

  // libmpv sets the state it needs but assumes these off.
  f->glDisable(GL_DEPTH_TEST);
  f->glDisable(GL_STENCIL_TEST);
  f->glDisable(GL_CULL_FACE);
  f->glDisable(GL_BLEND);
  f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  if (left == 0 && low == 0) {
    // libmpv draws from the origin: straight into the window's frame buffer.
    own_.reset();
    Draw(target, right, high, flip);
  } else {
    const QSize size(right - left, high - low);
    if (!own_ || own_->size() != size) own_ = std::make_unique<QOpenGLFramebufferObject>(size);
    Draw(static_cast<int>(own_->handle()), size.width(), size.height(), flip);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, own_->handle());
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    f->glDisable(GL_SCISSOR_TEST);
    f->glBlitFramebuffer(0, 0, size.width(), size.height(), left, low, right, high, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  f->glBindFramebuffer(GL_FRAMEBUFFER, target);
  f->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// The item's matrix is only valid here (during render() it points at freed memory).
void MpvRenderNode::prepare() { matrix_ = *matrix(); }

void MpvRenderNode::releaseResources() { own_.reset(); }

QSGRenderNode::StateFlags MpvRenderNode::changedStates() const {
  return DepthState | StencilState | ScissorState | ColorState | BlendState | CullState | ViewportState |
         RenderTargetState;
}

QSGRenderNode::RenderingFlags MpvRenderNode::flags() const {
  // libmpv fills the whole rectangle (picture and black bars, alpha 1). It writes no depth,
  // so the scene draws everything in order, the views above after it.
  RenderingFlags result = BoundedRectRendering;
  if (context_) result |= OpaqueRendering;
  return result;
}

QRectF MpvRenderNode::rect() const { return QRectF(QPointF(0, 0), size_); }

}  // namespace mpv
