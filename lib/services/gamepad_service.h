#pragma once
// Gamepad input: SDL game controllers, read every 16 ms once started. Buttons and sticks turn
// into the same key events as the keyboard (the mapping comes with the focus system); every
// input is reported to onGamepadInput.
#include <QObject>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <functional>

class GamepadService : public QObject {
  Q_OBJECT
 public:
  static GamepadService& instance();

  // Called on every button press or stick movement (the input-mode tracker sets it).
  static inline std::function<void()> onGamepadInput;

  // Logs, lists the connected pads and starts listening (again, when already started).
  QCoro::Task<> start();
  bool isListening() const { return pump_.isActive(); }

 signals:
  void buttonChanged(int instanceId, int button, bool pressed);
  void axisMoved(int instanceId, int axis, int value);
  void padsChanged();

 private:
  GamepadService();
  void pumpEvents();

  QTimer pump_;
  bool sdlReady_ = false;
};
