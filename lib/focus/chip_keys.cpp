/*
 * Turns a key event on a chip into one of six callbacks and answers whether the event stops there.
 * ChipKeys::handle builds the callbacks from a script object, and handleChipKeyEvent picks one.
 * Back is tried first because it acts at the key-up, which the other keys ignore.
 */
#include "focus/chip_keys.h"

KeyEventResult FocusableChipStateMixin::handleChipKeyEvent(int key, KeyEventKind kind,
                                                           const ChipKeyCallbacks& callbacks) {
  const KeyEventResult back = handleBackKeyAction(key, kind, callbacks.onBack);
  if (back != KeyEventResult::ignored) return back;
  // Back keys have returned by now. Another key's up goes on to the enclosing handlers even when
  // its down was claimed here.
  if (kind == KeyEventKind::up) return KeyEventResult::ignored;
  auto run = [](const std::function<void()>& action) {
    if (action) action();
    return KeyEventResult::handled;
  };
  if (DpadKeyExtension::isSelectKey(key)) return run(callbacks.onSelect);
  if (DpadKeyExtension::isLeftKey(key)) return run(callbacks.onNavigateLeft);
  if (DpadKeyExtension::isRightKey(key)) return run(callbacks.onNavigateRight);
  if (DpadKeyExtension::isDownKey(key)) return run(callbacks.onNavigateDown);
  // run claims the key even for an empty action, so a missing onNavigateUp has to be tested before
  // it.
  if (DpadKeyExtension::isUpKey(key)) return callbacks.onNavigateUp ? run(callbacks.onNavigateUp) : KeyEventResult::ignored;
  return KeyEventResult::ignored;
}

namespace {
std::function<void()> scriptAction(const QJSValue& callbacks, const char* name) {
  const QJSValue fn = callbacks.property(QString::fromLatin1(name));
  // A missing property reads as undefined, which is not callable, and becomes an empty function.
  if (!fn.isCallable()) return {};
  return [fn] { QJSValue(fn).call(); };
}
}  // namespace

bool ChipKeys::handle(QObject* event, bool released, const QJSValue& callbacks) {
  if (!event) return false;
  const ChipKeyCallbacks actions{scriptAction(callbacks, "select"),       scriptAction(callbacks, "navigateDown"),
                                 scriptAction(callbacks, "navigateUp"),   scriptAction(callbacks, "navigateLeft"),
                                 scriptAction(callbacks, "navigateRight"), scriptAction(callbacks, "back")};
  const bool handled = FocusableChipStateMixin::handleChipKeyEvent(event->property("key").toInt(),
                                                                   keyEventKind(event, released), actions) ==
                       KeyEventResult::handled;
  event->setProperty("accepted", handled);
  return handled;
}
