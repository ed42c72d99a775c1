/*
 * Turns key events into the actions of a focusable item. handle() tries the select suppressor,
 * then onKeyEvent, back, select, the context-menu key and the arrows, and stops at the first that
 * takes the event. FocusableKeys puts the script actions on its handler before each event, passes
 * the event in and writes the answer back to it. A press lives on between events in holding_ and
 * selectDown_, until the key-up, the timer or a loss of focus ends it.
 */
#include "focus/focusable_key_handler.h"

FocusableKeyHandler::~FocusableKeyHandler() { *alive_ = false; }

void FocusableKeyHandler::cancelHold() {
  // A hold that fired keeps its spent timer (its own callback may be what cancels).
  if (holding_) hold_.reset();
  holding_ = false;
}

KeyEventResult FocusableKeyHandler::handle(int key, KeyEventKind kind) {
  if (SelectKeyUpSuppressor::consumeIfSuppressed(key, kind)) return KeyEventResult::handled;
  if (onKeyEvent && onKeyEvent(key, kind) == KeyEventResult::handled) return KeyEventResult::handled;
  if (onBack) {
    const KeyEventResult back = handleBackKeyAction(key, kind, onBack);
    if (back != KeyEventResult::ignored) return back;
  }
  const bool select = DpadKeyExtension::isSelectKey(key);
  if (select && enableLongPress) {
    switch (kind) {
      case KeyEventKind::down: {
        // A second down with no key-up between them must not restart the running timer.
        if (selectDown_) return KeyEventResult::handled;
        selectDown_ = true;
        std::weak_ptr<bool> alive = alive_;
        holding_ = true;
        hold_ = Clock::current().startSingleShot(std::chrono::milliseconds(kLongPressMs), [this, alive] {
          if (alive.expired()) return;
          holding_ = false;
          // The press is spent: its key-up goes to the select suppressor, so this handler
          // would never see it clear selectDown_ and would ignore the next press.
          selectDown_ = false;
          SelectKeyUpSuppressor::suppressNextKeyUp();
          if (onLongPress) onLongPress();
        });
        return KeyEventResult::handled;
      }
      case KeyEventKind::repeat:
        return KeyEventResult::handled;
      case KeyEventKind::up: {
        // Read before cancelHold() clears it: a 200 ms tap is still pending and selects, while
        // after 500 ms the timer has cleared both flags and a key-up selects nothing.
        const bool pending = holding_;
        cancelHold();
        const bool wasDown = selectDown_;
        selectDown_ = false;
        if (pending && wasDown && onSelect) onSelect();
        return KeyEventResult::handled;
      }
    }
  }
  if (select && kind == KeyEventKind::down) {
    if (onSelect) onSelect();
    return KeyEventResult::handled;
  }
  // Key-downs and repeats both get past here, so a held arrow keeps running its action.
  if (kind == KeyEventKind::up) return KeyEventResult::ignored;
  if (DpadKeyExtension::isContextMenuKey(key)) {
    SelectKeyUpSuppressor::suppressNextKeyUp();
    if (onLongPress) onLongPress();
    return KeyEventResult::handled;
  }
  auto run = [](const std::function<void()>& action) {
    if (!action) return KeyEventResult::ignored;
    action();
    return KeyEventResult::handled;
  };
  if (DpadKeyExtension::isUpKey(key)) return run(onNavigateUp);
  if (DpadKeyExtension::isLeftKey(key)) return run(onNavigateLeft);
  if (DpadKeyExtension::isRightKey(key)) return run(onNavigateRight);
  return KeyEventResult::ignored;
}

void FocusableKeyHandler::focusChanged(bool focused) {
  if (focused) return;
  cancelHold();
  // The key-up may go to the next focused item; were this left set, the next select press here
  // would be swallowed as a duplicate.
  selectDown_ = false;
}

namespace {
std::function<void()> scriptAction(const QJSValue& fn) {
  // An empty function stands for an absent action; for an arrow, run() then answers ignored.
  if (!fn.isCallable()) return {};
  return [fn] { QJSValue(fn).call(); };
}
}  // namespace

FocusableKeys::FocusableKeys(QObject* parent) : QObject(parent) {}

void FocusableKeys::syncHolding() {
  if (holding_ == handler_.holding()) return;
  holding_ = handler_.holding();
  emit holdingChanged();
}

bool FocusableKeys::handle(QObject* event, bool released, const QJSValue& actions) {
  if (!event) return false;
  handler_.onSelect = scriptAction(actions.property(QStringLiteral("select")));
  auto longPress = scriptAction(actions.property(QStringLiteral("longPress")));
  // The timer fires outside handle(), so holding is synced here, before the script runs; otherwise
  // QML would see the hold as running until a later event.
  handler_.onLongPress = [this, longPress] {
    syncHolding();
    if (longPress) longPress();
  };
  handler_.onNavigateUp = scriptAction(actions.property(QStringLiteral("navigateUp")));
  handler_.onNavigateLeft = scriptAction(actions.property(QStringLiteral("navigateLeft")));
  handler_.onNavigateRight = scriptAction(actions.property(QStringLiteral("navigateRight")));
  handler_.onBack = scriptAction(actions.property(QStringLiteral("back")));
  const bool handled =
      handler_.handle(event->property("key").toInt(), keyEventKind(event, released)) == KeyEventResult::handled;
  event->setProperty("accepted", handled);
  syncHolding();
  return handled;
}

void FocusableKeys::focusChanged(bool focused) {
  handler_.focusChanged(focused);
  syncHolding();
}
