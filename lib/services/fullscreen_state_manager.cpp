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

void FullscreenStateManager::follow() {
  const bool fullscreen = window_ && window_->windowStates().testFlag(Qt::WindowFullScreen);
  if (fullscreen == fullscreen_) return;
  fullscreen_ = fullscreen;
  emit changed();
}
