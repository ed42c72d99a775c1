#pragma once
// The host's main window: loads the application module into itself, remembers its
// placement, follows the light/dark title bar where the platform allows, and owns the
// plug-in registry for as long as it lives.
#include "host/window_placement.h"

#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;

namespace engine {
class PluginRegistry;
}

namespace host {

// The wait before a placement save, restarted by every change: a 500 ms timer, or one a test
// fires by hand.
class PlacementSaveTimer {
 public:
  virtual ~PlacementSaveTimer() = default;
  // (Re)starts the wait; `fire` runs when it ends.
  virtual void start(std::function<void()> fire) = 0;
  virtual void stop() = 0;
};

class MainWindow : public QQuickWindow {
  Q_OBJECT
 public:
  static constexpr QPoint kDefaultOrigin{10, 10};
  static constexpr QSize kDefaultSize{1280, 720};
  static constexpr int kPlacementSaveDelayMs = 500;

  explicit MainWindow(PlacementStore* store, std::unique_ptr<PlacementSaveTimer> saveTimer = nullptr);
  ~MainWindow() override;

  // Loads `import Orbel; Main {}` with `dataDir` as import path. False when the module
  // cannot be loaded (the reason is printed).
  bool loadApplication(const QString& dataDir);
  // Applies the remembered placement (or the default) and shows the window; it becomes
  // visible to the user with its first drawn frame.
  void restorePlacementAndShow();

  engine::PluginRegistry* plugins() const { return plugins_.get(); }
  QQmlEngine* qmlEngine() const { return engine_; }
  QQuickItem* applicationItem() const { return root_; }

  // The placement as it would be saved now.
  WindowPlacement currentPlacement() const;
  void savePlacement();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  void schedulePlacementSave();
  void trackNormalGeometry();

  PlacementStore* store_;
  QQmlEngine* engine_ = nullptr;
  QQuickItem* root_ = nullptr;
  std::unique_ptr<engine::PluginRegistry> plugins_;
  std::unique_ptr<PlacementSaveTimer> placementTimer_;
  QRect normalGeometry_;
  bool placementSavedOnClose_ = false;
};

// Follows the system's light/dark preference in the title bar. Window decorations here
// belong to the window manager, which follows the desktop theme itself: nothing to do.
void applyTitleBarTheme(QWindow* window);

}  // namespace host
