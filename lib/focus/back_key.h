#pragma once
// Key classification shared by every focus handler, and the back-key protocol: a view acts on
// a back key only at its key-up, and one physical press is acted on at most once.
// QML reaches it through the singleton BackKeys: Keys.onPressed/onReleased hand their event to
// BackKeys.handleBackKeyNavigation(view, event).
#include <QObject>
#include <QJSValue>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

enum class KeyEventKind { down, repeat, up };

// The result of a key handler: the event stops (handled) or goes on to the enclosing node.
enum class KeyEventResult { handled, ignored };

// Logical keys Qt has no code for: the gamepad service sends its buttons as these. Qt's
// Key_Back stands for both a remote's Back and a browser's Back key; the keypad's Enter
// is Key_Enter, the main Enter key Key_Return.
namespace LogicalKeys {
constexpr int gameButtonA = 0x01f00001;
constexpr int gameButtonB = 0x01f00002;
constexpr int gameButtonX = 0x01f00003;
constexpr int gameButtonY = 0x01f00004;
}  // namespace LogicalKeys

struct DpadKeyExtension {
  static bool isBackKey(int key);
  static bool isSelectKey(int key);
  static bool isUpKey(int key) { return key == Qt::Key_Up; }
  static bool isDownKey(int key) { return key == Qt::Key_Down; }
  static bool isLeftKey(int key) { return key == Qt::Key_Left; }
  static bool isRightKey(int key) { return key == Qt::Key_Right; }
  static bool isDpadDirection(int key);
  static bool isNavigationKey(int key);
  static bool isContextMenuKey(int key);
};

// The kind of a QML KeyEvent (Keys.onPressed / onReleased hand over `released`).
KeyEventKind keyEventKind(const QObject* event, bool released);

// Acts on a back key at its key-up only (the down and repeats are claimed without action).
KeyEventResult handleBackKeyAction(int key, KeyEventKind kind, const std::function<void()>& onBack);
// handleBackKeyAction whose action closes the route holding `context` with `result`.
KeyEventResult handleBackKeyNavigation(QObject* context, int key, KeyEventKind kind, const QVariant& result = {});

class BackKeyCoordinator {
 public:
  static void markHandled();
  static bool consumeHandled();
  static bool handledThisFrame;
  static bool resetScheduled;
};

// An overlay closed while a back key is still down: that key's up must not act again on
// whatever has focus after it.
class BackKeyUpSuppressor {
 public:
  static bool consumeIfSuppressed(int key, KeyEventKind kind);
  static void suppressAfterClose();
  static void reset();
  static bool suppressing;
};

// After a hold or the context-menu key opened something, the select key-up of that press
// must not act again on whatever has focus then.
class SelectKeyUpSuppressor {
 public:
  static bool consumeIfSuppressed(int key, KeyEventKind kind);
  static void suppressNextKeyUp() { suppressing = true; }
  static bool suppressing;
};

// QML singleton BackKeys.
class BackKeys : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BackKeys)
  QML_SINGLETON

 public:
  // Starts watching the keyboard, so a close knows whether a back key is still held.
  explicit BackKeys(QObject* parent = nullptr);
  // `event` is the KeyEvent of Keys.onPressed / Keys.onReleased; `released` tells which.
  // Sets event.accepted and answers whether the event was handled.
  Q_INVOKABLE bool handleBackKeyNavigation(QObject* context, QObject* event, bool released,
                                           const QVariant& result = {});
  // handleBackKeyAction with a script action; sets event.accepted as above.
  Q_INVOKABLE bool handleBackKeyAction(QObject* event, bool released, const QJSValue& onBack);
  // Whether the select suppressor swallows the event (then it is accepted).
  Q_INVOKABLE bool consumeSelectIfSuppressed(QObject* event, bool released);
  Q_INVOKABLE void suppressAfterClose() { BackKeyUpSuppressor::suppressAfterClose(); }
  Q_INVOKABLE void resetBackSuppression() { BackKeyUpSuppressor::reset(); }
  Q_INVOKABLE void suppressNextSelectKeyUp() { SelectKeyUpSuppressor::suppressNextKeyUp(); }
  Q_INVOKABLE bool isBackKey(int key) const { return DpadKeyExtension::isBackKey(key); }
  Q_INVOKABLE bool isSelectKey(int key) const { return DpadKeyExtension::isSelectKey(key); }
  Q_INVOKABLE bool isContextMenuKey(int key) const { return DpadKeyExtension::isContextMenuKey(key); }
  Q_INVOKABLE bool isDpadDirection(int key) const { return DpadKeyExtension::isDpadDirection(key); }
};
