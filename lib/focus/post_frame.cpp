#include "focus/post_frame.h"

#include "focus/directional_focus.h"
#include "focus/scroll_into_view.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {
QQuickWindow* windowOf(QObject* context) {
  for (QObject* o = context; o; o = o->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(o)) return item->window();
    if (auto* window = qobject_cast<QQuickWindow*>(o)) return window;
  }
  return qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
}
}  // namespace

void afterNextFrame(QObject* context, std::function<void()> callback) {
  const bool guarded = context != nullptr;
  QPointer<QObject> guard(context);
  auto run = [guarded, guard, callback = std::move(callback)] {
    if (guarded && !guard) return;
    callback();
  };
  QQuickWindow* window = windowOf(context);
  if (window && window->isExposed() && window->isVisible()) {
    QObject* receiver = guarded ? context : window;
    QObject::connect(window, &QQuickWindow::frameSwapped, receiver, run, Qt::SingleShotConnection);
    window->update();
  } else {
    QTimer::singleShot(0, guarded ? context : qApp, run);
  }
}

void FocusUtils::requestFocusAfterBuild(QObject* state, QQuickItem* node) {
  QPointer<QQuickItem> target(node);
  afterNextFrame(state, [target] {
    if (target) target->forceActiveFocus(Qt::OtherFocusReason);
  });
}

void FocusUtilsQml::afterNextFrame(QObject* context, const QJSValue& callback) {
  ::afterNextFrame(context, [callback] {
    if (callback.isCallable()) QJSValue(callback).call();
  });
}

void FocusUtilsQml::scrollIntoView(QQuickItem* item, bool comfortableZone) { ::scrollIntoView(item, comfortableZone); }

bool FocusUtilsQml::moveFocus(QObject* keyEvent) {
  if (!keyEvent) return false;
  auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
  QQuickItem* from = window ? window->activeFocusItem() : nullptr;
  const bool moved = moveFocusInDirection(from, keyEvent->property("key").toInt());
  if (moved) keyEvent->setProperty("accepted", true);
  return moved;
}

QQuickItem* FocusUtilsQml::activeFocusItem(QObject* context) const {
  QQuickWindow* window = windowOf(context);
  return window ? window->activeFocusItem() : nullptr;
}
