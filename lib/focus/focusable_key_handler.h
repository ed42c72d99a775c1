#pragma once
// The key rules of a focusable item: select (at the key-down, or press-and-hold aware: a tap
// acts at the key-up, a 500 ms hold runs the long press at that moment and nothing at the
// key-up), the context-menu key, three arrows and back. ArrowDown is never taken, so the
// enclosing handlers and directional traversal see it. QML's FocusableWrapper drives it
// through FocusableKeys.
#include "focus/back_key.h"
#include "utils/clock.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class FocusableKeyHandler {
 public:
  static constexpr int kLongPressMs = 500;

  std::function<void()> onSelect;
  std::function<void()> onLongPress;
  std::function<void()> onNavigateUp;
  std::function<void()> onNavigateLeft;
  std::function<void()> onNavigateRight;
  std::function<void()> onBack;
  // Tried before the built-in handling; answering handled stops the event.
  std::function<KeyEventResult(int key, KeyEventKind kind)> onKeyEvent;
  bool enableLongPress = false;

  ~FocusableKeyHandler();

  KeyEventResult handle(int key, KeyEventKind kind);
  // Losing focus ends a hold without any action.
  void focusChanged(bool focused);
  bool selectDown() const { return selectDown_; }
  bool holding() const { return holding_; }

 private:
  void cancelHold();

  // The press-and-hold timer on Clock::current(); `holding_` until it fires or is cancelled.
  std::unique_ptr<ClockTimer> hold_;
  bool holding_ = false;
  bool selectDown_ = false;
  // Set while this handler exists: a hold firing after removal does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// QML side of FocusableKeyHandler. The actions come with each event as a script object with
// the functions select, longPress, navigateUp, navigateLeft, navigateRight and back (an absent
// or null member is an absent action), so the view's bindings hold.
class FocusableKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool enableLongPress READ enableLongPress WRITE setEnableLongPress)
  // True from the moment a hold starts until it fires or ends (the hold ring shows it).
  Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

 public:
  explicit FocusableKeys(QObject* parent = nullptr);

  bool enableLongPress() const { return handler_.enableLongPress; }
  void setEnableLongPress(bool on) { handler_.enableLongPress = on; }
  bool holding() const { return holding_; }

  // Steps after the select suppressor and the caller's own handler; sets event.accepted.
  Q_INVOKABLE bool handle(QObject* event, bool released, const QJSValue& actions);
  Q_INVOKABLE void focusChanged(bool focused);

 signals:
  void holdingChanged();

 private:
  void syncHolding();

  FocusableKeyHandler handler_;
  bool holding_ = false;
};
