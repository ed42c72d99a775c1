#pragma once
// Gamepad input: SDL game controllers, read every 16 ms once started, turned into the same key
// events as the keyboard (A Enter, B Escape, X the context-menu key, d-pad and left stick the
// arrows with a held-direction repeat), delivered to the focused view after the next frame. The
// shoulder buttons step the tabs of the chip bar on the visible tab. Every input is reported to
// onGamepadInput. While the window is not active the pads are released; when the service ends
// (the process-wide one with the application) so is what it started in SDL. SDL itself is started
// only when a controller is plugged in, at the start or later (GamepadPresence).
#include "services/gamepad_presence.h"

#include <QEvent>
#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <functional>

enum class GamepadButton {
  a, b, x, y, back, guide, start, leftStick, rightStick, leftShoulder, rightShoulder,
  dpadUp, dpadDown, dpadLeft, dpadRight, leftTrigger, rightTrigger, other
};
inline size_t qHash(GamepadButton button, size_t seed = 0) { return ::qHash(int(button), seed); }
enum class GamepadAxis { leftX, leftY, rightX, rightY, other };
enum class Direction { up, down, left, right };

class GamepadService : public QObject {
  Q_OBJECT
 public:
  static GamepadService& instance();
  GamepadService();  // the process uses instance(); tests make their own
  ~GamepadService() override;

  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 80;

  // Called on every button press or stick movement (the input-mode tracker sets it).
  static inline std::function<void()> onGamepadInput;

  // A screen with a chip tab bar offers its previous/next tab stepping; the shoulder buttons go
  // to the most recent host that is visible now. A host removes only its own registration.
  static void setTabHost(QObject* owner, std::function<void()> previous, std::function<void()> next,
                         std::function<bool()> isVisible);
  static void clearTabHost(QObject* owner);

  // Logs, lists the connected pads and starts listening (again, when already started). With no
  // controller plugged in, SDL waits until one is.
  QCoro::Task<> start();
  bool isListening() const { return pump_.isActive(); }
  GamepadPresence& presence() { return presence_; }
  // The window's lifecycle: anything but active releases the pads, active takes them again.
  void didChangeAppLifecycleState(Qt::ApplicationState state);

  // Milliseconds now; the direction repeat is timed on it (tests set their own).
  std::function<qint64()> now;
  // Delivers one synthetic key event (default: to the focused view after the next frame).
  std::function<void(int key, QEvent::Type type)> deliverKey;

  // One read of the pads' events, and the repeat when its time has come.
  void poll();
  // The mapping, also reached from SDL's events.
  void handleButton(GamepadButton button, bool pressed);
  void handleAxis(GamepadAxis axis, double value);

  static GamepadButton buttonFromSdl(int sdlButton);
  static GamepadAxis axisFromSdl(int sdlAxis);

 private:
  struct TabHost {
    QPointer<QObject> owner;
    std::function<void()> previous, next;
    std::function<bool()> isVisible;
  };
  static QList<TabHost>& tabHosts();
  static void stepTab(bool next);

  void activity();
  void startRepeat(Direction direction);
  void stopRepeat();
  void tickRepeat();
  void moveFocus(Direction direction);
  void press(int key);
  // Starts SDL's game-controller part and logs the pads it finds; false when it failed.
  bool startSdl();
  void controllerAppeared();
  void subscribe();
  void release();
  // Stops listening, closes the pads and ends what start() began in SDL.
  void end();
  static void deliverToFocus(int key, QEvent::Type type);

  QTimer pump_;
  GamepadPresence presence_;
  bool sdlReady_ = false;
  bool started_ = false;
  bool lifecycleKnown_ = false;
  Qt::ApplicationState lifecycle_ = Qt::ApplicationActive;
  QSet<GamepadButton> held_;
  bool stickUp_ = false, stickDown_ = false, stickLeft_ = false, stickRight_ = false;
  bool repeating_ = false;
  Direction repeatDirection_ = Direction::up;
  qint64 nextRepeatAt_ = 0;
};
