#include "focus/back_key.h"

#include "main/app_navigator.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

bool BackKeyCoordinator::handledThisFrame = false;
bool BackKeyCoordinator::resetScheduled = false;
bool BackKeyUpSuppressor::suppressing = false;
bool BackKeyUpSuppressor::closedByBackKeyUp = false;

bool DpadKeyExtension::isBackKey(int key) { return key == Qt::Key_Escape || key == Qt::Key_Back; }

bool DpadKeyExtension::isSelectKey(int key) {
  return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool DpadKeyExtension::isDpadDirection(int key) {
  return isUpKey(key) || isDownKey(key) || isLeftKey(key) || isRightKey(key);
}

bool DpadKeyExtension::isNavigationKey(int key) { return isDpadDirection(key) || isSelectKey(key) || isBackKey(key); }

bool DpadKeyExtension::isContextMenuKey(int key) { return key == Qt::Key_Menu; }

KeyEventResult handleBackKeyAction(int key, KeyEventKind kind, const std::function<void()>& onBack) {
  if (!DpadKeyExtension::isBackKey(key)) return KeyEventResult::ignored;
  if (BackKeyUpSuppressor::consumeIfSuppressed(key, kind)) return KeyEventResult::handled;
  if (kind != KeyEventKind::up) return KeyEventResult::handled;
  BackKeyCoordinator::markHandled();
  BackKeyUpSuppressor::closedByBackKeyUp = true;
  if (onBack) onBack();
  return KeyEventResult::handled;
}

KeyEventResult handleBackKeyNavigation(QObject* context, int key, KeyEventKind kind, const QVariant& result) {
  return handleBackKeyAction(key, kind, [context, result] {
    // Only the route that holds the view closes; a view outside the stack closes nothing.
    if (context) AppNavigator::instance().popRouteOf(context, result);
  });
}

void BackKeyCoordinator::markHandled() {
  handledThisFrame = true;
  if (resetScheduled) return;
  resetScheduled = true;
  auto reset = [] {
    handledThisFrame = false;
    resetScheduled = false;
  };
  // After the frame being drawn: the next swap of the focused window, else the next turn of
  // the event loop when no window draws.
  QQuickWindow* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
  if (window && window->isExposed()) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, reset, Qt::SingleShotConnection);
    window->update();
  } else {
    QTimer::singleShot(0, reset);
  }
}

bool BackKeyCoordinator::consumeHandled() {
  if (!handledThisFrame) return false;
  handledThisFrame = false;
  return true;
}

bool BackKeyUpSuppressor::consumeIfSuppressed(int key, KeyEventKind kind) {
  if (!suppressing) return false;
  if (!DpadKeyExtension::isBackKey(key)) return false;
  if (kind == KeyEventKind::up) suppressing = false;
  return true;
}

void BackKeyUpSuppressor::suppressAfterClose() {
  if (closedByBackKeyUp) {
    closedByBackKeyUp = false;
    return;
  }
  suppressing = true;
}

void BackKeyUpSuppressor::reset() {
  suppressing = false;
  closedByBackKeyUp = false;
}

bool BackKeys::handleBackKeyNavigation(QObject* context, QObject* event, bool released, const QVariant& result) {
  if (!event) return false;
  const int key = event->property("key").toInt();
  const KeyEventKind kind = released                                 ? KeyEventKind::up
                            : event->property("isAutoRepeat").toBool() ? KeyEventKind::repeat
                                                                       : KeyEventKind::down;
  const bool handled = ::handleBackKeyNavigation(context, key, kind, result) == KeyEventResult::handled;
  event->setProperty("accepted", handled);
  return handled;
}
