#pragma once
// The key events a gamepad makes (A as Enter, B as Escape, the d-pad as the arrows): ordinary
// key events to every view, told apart only where keyboard input alone counts (the hotkey
// recorder records keys of the keyboard, never of a pad).
#include <QKeyEvent>

class GamepadKeyEvent final : public QKeyEvent {
 public:
  GamepadKeyEvent(QEvent::Type type, int key) : QKeyEvent(type, key, Qt::NoModifier) {}
  GamepadKeyEvent* clone() const override { return new GamepadKeyEvent(*this); }

  static bool isGamepadKey(const QEvent* event) { return dynamic_cast<const GamepadKeyEvent*>(event) != nullptr; }

 protected:
  GamepadKeyEvent(const GamepadKeyEvent&) = default;
};
