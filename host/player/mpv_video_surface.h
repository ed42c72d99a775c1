#pragma once
// Where the video goes in the main window: a container item that is the lowest layer of
// the window's content and fills it, with each player's video item inside it at the
// rectangle the application sends. The application's views lie above and leave the
// video's area transparent. One surface is current per process; each "initialize"
// installs a new one.
#include "host/player/mpv_player.h"

#include <QPointer>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace mpv {

class MpvVideoSurface {
 public:
  explicit MpvVideoSurface(QQuickWindow* root);
  MpvVideoSurface(const MpvVideoSurface&) = delete;
  MpvVideoSurface& operator=(const MpvVideoSurface&) = delete;

  // Makes `surface` the current one; the previous one goes.
  static void Install(std::unique_ptr<MpvVideoSurface> surface);
  static MpvVideoSurface* Current();

  // The container for the root window, made on first use. Null when the window cannot
  // show libmpv's picture (it does not draw with OpenGL); a warning says why.
  QQuickItem* EnsureInitialized();

  // Puts `child` into the container at `rect` (physical pixels) widened by ceil(scale)
  // on every side.
  void AddChild(QQuickItem* child, const VideoRect& rect, double scale);
  void SetVisible(bool visible);

 private:
  QPointer<QQuickWindow> root_;
  QPointer<QQuickItem> container_;
};

}  // namespace mpv
