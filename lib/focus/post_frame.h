#pragma once
// Work that needs the layout of the current frame runs once after the frame has been drawn:
// on the next frameSwapped of the window (asking the window for that frame), or at the next
// turn of the event loop when no window is drawing. When `context` was given and is gone by
// then, nothing runs.
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQuickItem;


// `context` null: the window that has the focus, no guard.
void afterNextFrame(QObject* context, std::function<void()> callback);
// As afterNextFrame, after the swap of the first frame synchronized with the items after this
// call: a frame the render thread draws alone for an animator (a turning ring) shows none of
// their changes, and is not waited for by afterNextFrame.
void afterFrameShowingItems(QObject* context, std::function<void()> callback);

struct FocusUtils {
  // After the current frame, focuses `node` when `state` still exists (and so does the node).
  static void requestFocusAfterBuild(QObject* state, QQuickItem* node);
};

// QML singleton FocusUtils.
class FocusUtilsQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(FocusUtils)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void requestFocusAfterBuild(QObject* state, QQuickItem* node) {
    FocusUtils::requestFocusAfterBuild(state, node);
  }
  // Calls `callback` once after the next frame of `context`'s window, unless `context` is gone.
  Q_INVOKABLE void afterNextFrame(QObject* context, const QJSValue& callback);
  // The item with active focus in `context`'s window (the focused window without a context).
  Q_INVOKABLE QQuickItem* activeFocusItem(QObject* context) const;
  // Scrolls `item` into view after the frame (comfortable-zone or centring rule).
  Q_INVOKABLE void scrollIntoView(QQuickItem* item, bool comfortableZone);
  // Moves focus from the item that has it to the nearest focus stop in the arrow's direction,
  // within its focus region; answers whether focus moved (then the event is accepted).
  Q_INVOKABLE bool moveFocus(QObject* keyEvent);
};
