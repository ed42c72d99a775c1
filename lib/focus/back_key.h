#pragma once
// Key classification shared by every focus handler, and the back-key protocol: a view acts on
// a back key only at its key-up, and one physical press is acted on at most once.
// QML reaches it through the singleton BackKeys: Keys.onPressed/onReleased hand their event to
// BackKeys.handleBackKeyNavigation(view, event).
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

enum class KeyEventKind { down, repeat, up };

// The result of a key handler: the event stops (handled) or goes on to the enclosing node.
enum class KeyEventResult { handled, ignored };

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

class BackKeyUpSuppressor {
 public:
  static bool consumeIfSuppressed(int key, KeyEventKind kind);
  static void suppressAfterClose();
  static void reset();
  static bool suppressing;
  static bool closedByBackKeyUp;
};

// QML singleton BackKeys.
class BackKeys : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BackKeys)
  QML_SINGLETON

 public:
  using QObject::QObject;
  // `event` is the KeyEvent of Keys.onPressed / Keys.onReleased; `released` tells which.
  // Sets event.accepted and answers whether the event was handled.
  Q_INVOKABLE bool handleBackKeyNavigation(QObject* context, QObject* event, bool released,
                                           const QVariant& result = {});
  Q_INVOKABLE bool isBackKey(int key) const { return DpadKeyExtension::isBackKey(key); }
  Q_INVOKABLE bool isSelectKey(int key) const { return DpadKeyExtension::isSelectKey(key); }
};
