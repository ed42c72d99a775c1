#pragma once
// Whether the main window is full screen (false at first). startMonitoring, once, begins
// following the window's state; every change of the flag notifies. It never changes the
// window itself, and a window already full screen when monitoring starts counts only from
// its next change.
#include <QObject>
#include <QPointer>

class QWindow;

class FullscreenStateManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY changed)

 public:
  static FullscreenStateManager& instance();

  bool isFullscreen() const { return fullscreen_; }
  // Follows `window`, or the application's first top-level window; later calls do nothing.
  void startMonitoring(QWindow* window = nullptr);
  bool isMonitoring() const { return monitoring_; }
  void stopMonitoring();
  // Stores the flag; notifies when it changed.
  void setFullscreen(bool value);
  void onWindowEnterFullScreen() { setFullscreen(true); }
  void onWindowLeaveFullScreen() { setFullscreen(false); }

 signals:
  void changed();

 private:
  FullscreenStateManager() = default;
  void follow();

  QPointer<QWindow> window_;
  bool fullscreen_ = false;
  bool monitoring_ = false;
};
