/*
 * Defers work until the window has drawn, and offers focus and scroll helpers to QML. The public
 * functions go through afterFrame(), which finds a window from the context, asks it for a frame
 * and runs the callback after the swap, or from a zero timer if the window can't draw. A context
 * destroyed in the meantime cancels the callback.
 */
#include "focus/post_frame.h"

#include "focus/directional_focus.h"
#include "focus/scroll_into_view.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {
QQuickWindow* windowOf(QObject* context) {
  // The nearest item or window up the parent chain decides; an item outside any window gives null,
  // not the focus window.
  for (QObject* o = context; o; o = o->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(o)) return item->window();
    if (auto* window = qobject_cast<QQuickWindow*>(o)) return window;
  }
  return qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
}

// Runs `callback` after the next frame swapped (or, `synchronizedOnly`, after the swap of the
// first frame synchronized with the items after this call), or at the next turn of the event
// loop when no window is drawing.
void afterFrame(QObject* context, std::function<void()> callback, bool synchronizedOnly) {
  // Kept apart from the guard, because a null QPointer alone can't tell a destroyed context from
  // one never given.
  const bool guarded = context != nullptr;
  QPointer<QObject> guard(context);
  auto run = [guarded, guard, callback = std::move(callback)] {
    if (guarded && !guard) return;
    callback();
  };
  QQuickWindow* window = windowOf(context);
  if (!window || !window->isExposed() || !window->isVisible()) {
    QTimer::singleShot(0, guarded ? context : qApp, run);
    return;
  }
  if (!synchronizedOnly) {
    QObject* receiver = guarded ? context : window;
    QObject::connect(window, &QQuickWindow::frameSwapped, receiver, run, Qt::SingleShotConnection);
    // An idle window may swap no frame by itself, so one is requested.
    window->update();
    return;
  }
  // Both signals may come on the render thread; the work runs on the window's.
  struct Pending {
    std::atomic<bool> synced = false;
    std::atomic<bool> swapped = false;
    QMetaObject::Connection sync, swap;
    std::function<void()> run;
  };
  auto pending = std::make_shared<Pending>();
  pending->run = std::move(run);
  // Direct, so the flag is set during the synchronization itself; a queued call could come after
  // that frame's swap.
  pending->sync = QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                                   [pending] { pending->synced = true; }, Qt::DirectConnection);
  pending->swap = QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [pending, window] {
        // A swap of a frame synchronized before the call finds synced false and is passed over.
        // The exchange lets one swap through, as more may come before the queued disconnect runs.
        if (!pending->synced || pending->swapped.exchange(true)) return;
        QMetaObject::invokeMethod(
            window,
            [pending] {
              // The connected lambdas keep pending alive until they are disconnected; this call's
              // own copy keeps it through run().
              QObject::disconnect(pending->sync);
              QObject::disconnect(pending->swap);
              pending->run();
            },
            Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  window->update();
}
}  // namespace

void afterNextFrame(QObject* context, std::function<void()> callback) {
  afterFrame(context, std::move(callback), false);
}

void afterFrameShowingItems(QObject* context, std::function<void()> callback) {
  afterFrame(context, std::move(callback), true);
}

void FocusUtils::requestFocusAfterBuild(QObject* state, QQuickItem* node) {
  // The node can go before the frame comes even while state lives on, so it has its own guard.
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
  // Set only after a move; otherwise the event's accepted state stays as it was.
  if (moved) keyEvent->setProperty("accepted", true);
  return moved;
}

QQuickItem* FocusUtilsQml::activeFocusItem(QObject* context) const {
  QQuickWindow* window = windowOf(context);
  return window ? window->activeFocusItem() : nullptr;
}
