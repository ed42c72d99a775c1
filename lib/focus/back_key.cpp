/*
 * Sorts key codes into groups and runs the back-key protocol on static flags that all callers
 * share. A QML event enters through BackKeys, which reads its key and kind, passes them to the
 * free functions and writes the answer back to the event. There a suppressor may claim the key
 * first; otherwise the key-up marks the coordinator and then runs the action. The suppressor asks
 * the keyboard when it is armed, so that call has to come while the key is still held.
 */
#include "focus/back_key.h"

#include "focus/hardware_keyboard.h"
#include "focus/post_frame.h"
#include "main/app_navigator.h"

#include <QJSValue>

bool BackKeyCoordinator::handledThisFrame = false;
bool BackKeyCoordinator::resetScheduled = false;
bool BackKeyUpSuppressor::suppressing = false;
bool SelectKeyUpSuppressor::suppressing = false;

bool DpadKeyExtension::isBackKey(int key) {
  return key == Qt::Key_Escape || key == Qt::Key_Back || key == LogicalKeys::gameButtonB;
}

bool DpadKeyExtension::isSelectKey(int key) {
  return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter || key == LogicalKeys::gameButtonA;
}

bool DpadKeyExtension::isDpadDirection(int key) {
  return isUpKey(key) || isDownKey(key) || isLeftKey(key) || isRightKey(key);
}

bool DpadKeyExtension::isNavigationKey(int key) { return isDpadDirection(key) || isSelectKey(key) || isBackKey(key); }

bool DpadKeyExtension::isContextMenuKey(int key) { return key == Qt::Key_Menu || key == LogicalKeys::gameButtonX; }

KeyEventKind keyEventKind(const QObject* event, bool released) {
  if (released) return KeyEventKind::up;
  // A null event counts as a plain down, since released has already been ruled out.
  return event && event->property("isAutoRepeat").toBool() ? KeyEventKind::repeat : KeyEventKind::down;
}

KeyEventResult handleBackKeyAction(int key, KeyEventKind kind, const std::function<void()>& onBack) {
  if (!DpadKeyExtension::isBackKey(key)) return KeyEventResult::ignored;
  // Asked before the kind is tested, so a suppressed key-up clears the flag and still skips
  // onBack. With suppression on, a repeat and then the up are claimed without action; the next
  // down and up run onBack.
  if (BackKeyUpSuppressor::consumeIfSuppressed(key, kind)) return KeyEventResult::handled;
  if (kind != KeyEventKind::up) return KeyEventResult::handled;
  // Marked before the action, so code that onBack calls can already find this press taken through
  // consumeHandled. An empty onBack marks and claims the press too.
  BackKeyCoordinator::markHandled();
  if (onBack) onBack();
  return KeyEventResult::handled;
}

KeyEventResult handleBackKeyNavigation(QObject* context, int key, KeyEventKind kind, const QVariant& result) {
  // The action runs, if at all, before handleBackKeyAction returns, so the raw context pointer is
  // not kept beyond this call.
  return handleBackKeyAction(key, kind, [context, result] {
    // Only the route that holds the view closes; a view outside the stack closes nothing.
    if (context) AppNavigator::instance().popRouteOf(context, result);
  });
}

void BackKeyCoordinator::markHandled() {
  handledThisFrame = true;
  // Two marks in one frame share a single reset. consumeHandled leaves resetScheduled alone, so a
  // mark made after it in the same frame is still cleared by the pending callback.
  if (resetScheduled) return;
  resetScheduled = true;
  // Once, after the frame being drawn (the next turn of the event loop when nothing draws).
  afterNextFrame(nullptr, [] {
    handledThisFrame = false;
    resetScheduled = false;
  });
}

bool BackKeyCoordinator::consumeHandled() {
  if (!handledThisFrame) return false;
  // Clearing here gives each mark to one caller: a second call in the same frame gets false unless
  // markHandled ran again.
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
  // Only a back key still held has a key-up to come. After a close by pointer, by select or by
  // a back key already released (the up that closed it), the user's next back press must act.
  if (!HardwareKeyboard::instance().backKeyHeld()) return;
  suppressing = true;
}

bool SelectKeyUpSuppressor::consumeIfSuppressed(int key, KeyEventKind kind) {
  if (!suppressing) return false;
  if (!DpadKeyExtension::isSelectKey(key)) return false;
  // A down or repeat is swallowed with the flag kept; the select key-up ends it. Other keys pass
  // without touching it.
  if (kind == KeyEventKind::up) suppressing = false;
  return true;
}

void BackKeyUpSuppressor::reset() {
  suppressing = false;
}

bool BackKeys::handleBackKeyNavigation(QObject* context, QObject* event, bool released, const QVariant& result) {
  if (!event) return false;
  const int key = event->property("key").toInt();
  const bool handled =
      ::handleBackKeyNavigation(context, key, keyEventKind(event, released), result) == KeyEventResult::handled;
  event->setProperty("accepted", handled);
  return handled;
}

BackKeys::BackKeys(QObject* parent) : QObject(parent) { HardwareKeyboard::instance(); }

bool BackKeys::handleBackKeyAction(QObject* event, bool released, const QJSValue& onBack) {
  if (!event) return false;
  const int key = event->property("key").toInt();
  const bool handled = ::handleBackKeyAction(key, keyEventKind(event, released), [onBack] {
                         // A value that is not a function runs nothing, but the key is claimed all
                         // the same.
                         if (onBack.isCallable()) QJSValue(onBack).call();
                       }) == KeyEventResult::handled;
  event->setProperty("accepted", handled);
  return handled;
}

bool BackKeys::consumeSelectIfSuppressed(QObject* event, bool released) {
  if (!event) return false;
  const bool swallowed =
      SelectKeyUpSuppressor::consumeIfSuppressed(event->property("key").toInt(), keyEventKind(event, released));
  // Written only on a swallow, so an event that passes keeps the accepted state it came with.
  if (swallowed) event->setProperty("accepted", true);
  return swallowed;
}
