/*
 * Mirrors one window's full-screen state into a flag: the window's signal runs follow(), which
 * ends in setFullscreen(), where the flag is compared, stored and announced.
 */
#include "services/fullscreen_state_manager.h"

#include <QGuiApplication>
#include <QWindow>

FullscreenStateManager& FullscreenStateManager::instance() {
  static auto* manager = new FullscreenStateManager();
  return *manager;
}

void FullscreenStateManager::startMonitoring(QWindow* window) {
  if (monitoring_) return;
  if (!window && !QGuiApplication::topLevelWindows().isEmpty()) window = QGuiApplication::topLevelWindows().first();
  window_ = window;
  if (window_) connect(window_, &QWindow::windowStateChanged, this, &FullscreenStateManager::follow);
  monitoring_ = true;
}

// Ends the following but leaves the flag at its last value.
void FullscreenStateManager::stopMonitoring() {
  if (!monitoring_) return;
  if (window_) disconnect(window_, &QWindow::windowStateChanged, this, &FullscreenStateManager::follow);
  window_ = nullptr;
  monitoring_ = false;
}

void FullscreenStateManager::setFullscreen(bool value) {
  // Window changes such as maximised to normal also arrive here and must not notify.
  if (value == fullscreen_) return;
  fullscreen_ = value;
  emit changed();
}

void FullscreenStateManager::follow() {
  if (window_ && window_->windowStates().testFlag(Qt::WindowFullScreen))
    onWindowEnterFullScreen();
  else
    onWindowLeaveFullScreen();
}
