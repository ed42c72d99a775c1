/*
 * Input reaches the key mapping along one path: a timer drains SDL's queue, and each event becomes
 * a button or axis change that either sends keys at once or arms a direction repeat, which the
 * same timer then advances. SDL calls are made only while the ready flag is set, so starting it,
 * opening pads, closing them and shutting it down must keep that order. Application state gates
 * the path, since losing focus stops the timer and forgets held buttons. Tab hosts sit in one
 * static list shared by all service objects.
 */
#include "services/gamepad_service.h"

#include "focus/gamepad_key_event.h"
#include "services/sdl_library.h"
#include "utils/app_logger.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSysInfo>
#include <cmath>

namespace {
// Both are fractions of full deflection. Between them, at 0.4 say, a stick counts as input but
// moves no focus.
constexpr double kActivityThreshold = 0.3;
constexpr double kStickThreshold = 0.5;
}  // namespace

// Built on the first call and never deleted, so references stay valid until exit; only end() runs
// when the application object goes.
GamepadService& GamepadService::instance() {
  static auto* service = [] {
    auto* created = new GamepadService();
    // The process-wide service lets go of the pads and of SDL with the application.
    qAddPostRoutine([] { instance().end(); });
    return created;
  }();
  return *service;
}

// Only wires things up: no SDL call is made and the timer stays stopped until start() or a later
// subscribe().
GamepadService::GamepadService() {
  now = [] { return QDateTime::currentMSecsSinceEpoch(); };
  deliverKey = &GamepadService::deliverToFocus;
  pump_.setInterval(16);
  connect(&pump_, &QTimer::timeout, this, &GamepadService::poll);
  connect(&presence_, &GamepadPresence::appeared, this, &GamepadService::controllerAppeared);
}

// A second end() is harmless: the timer is stopped already and the cleared ready flag skips the
// SDL calls.
GamepadService::~GamepadService() { end(); }

// The pads are closed while SDL still runs, and the flag is cleared last because release() does
// nothing to the pads without it.
void GamepadService::end() {
  presence_.stop();
  stopRepeat();
  held_.clear();
  release();
  if (!sdlReady_) return;
  // Balances this service's SDL_InitSubSystem: SDL closes what is still open and stops its
  // game-controller and joystick work, while a part that libmpv started in the same SDL stays.
  sdllib::SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  sdlReady_ = false;
}

// A function-local static, so the list exists by the time any screen first registers.
QList<GamepadService::TabHost>& GamepadService::tabHosts() {
  static QList<TabHost> hosts;
  return hosts;
}

void GamepadService::setTabHost(QObject* owner, std::function<void()> previous, std::function<void()> next,
                                std::function<bool()> isVisible) {
  // Dropping the owner's earlier entry keeps one per owner and puts the new one last, where
  // stepTab() looks first.
  clearTabHost(owner);
  tabHosts().append({owner, std::move(previous), std::move(next), std::move(isVisible)});
}

void GamepadService::clearTabHost(QObject* owner) {
  // Entries whose owner has been destroyed go too, as their QPointer has turned null.
  tabHosts().removeIf([owner](const TabHost& h) { return !h.owner || h.owner == owner; });
}

void GamepadService::stepTab(bool next) {
  // Copied: a step may register or remove hosts.
  const QList<TabHost> hosts = tabHosts();
  // Newest first. A host without a visibility callback counts as visible, and the first host that
  // qualifies ends the search even if it has no step for this direction.
  for (auto it = hosts.crbegin(); it != hosts.crend(); ++it) {
    if (!it->owner || (it->isVisible && !it->isVisible())) continue;
    const auto& step = next ? it->next : it->previous;
    if (step) step();
    return;
  }
}

// Nothing is awaited, so all the work is done by the time the call returns.
QCoro::Task<> GamepadService::start() {
  // Guards the connection: a repeated start() must not have each state change handled twice.
  if (!started_) {
    started_ = true;
    // Only a GUI application has a state to follow (qApp would be a wrong cast otherwise).
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      connect(app, &QGuiApplication::applicationStateChanged, this, &GamepadService::didChangeAppLifecycleState);
  }
  appLogger().i(QStringLiteral("GamepadService: Starting on ") + QSysInfo::kernelType());
  // With SDL already running the device folders are not looked at; it lists the pads itself.
  if (sdlReady_ || presence_.isPresent()) {
    startSdl();
  } else {
    // Nothing to list: SDL starts when a controller is plugged in.
    appLogger().i(QStringLiteral("GamepadService: Found 0 gamepad(s)"));
    presence_.watch();
  }
  subscribe();
  appLogger().i(QStringLiteral("GamepadService: Listening for gamepad events"));
  co_return;
}

bool GamepadService::startSdl() {
  presence_.stop();  // from here SDL follows the controllers itself
  if (!sdlReady_) {
    // Hints go before the init that reads them. The first keeps SDL from taking over the process's
    // interrupt and terminate signals; the second lets pad events through although the focused
    // window belongs to Qt, not SDL.
    sdllib::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdllib::SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The program has its own main instead of SDL's, and SDL wants to be told so before it is
    // initialized.
    sdllib::SDL_SetMainReady();
    // SDL counts inits per subsystem. The flag allows one from this object, which the single quit
    // in end() matches.
    sdlReady_ = sdllib::SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }
  if (!sdlReady_) {
    appLogger().e(QStringLiteral("GamepadService: Error listing gamepads"), QString::fromUtf8(sdllib::SDL_GetError()));
    return false;
  }
  QStringList lines;
  // i is a device index, which shifts as devices come and go; the logged instance ID stays with a
  // device while it is connected. Joysticks without a game-controller mapping are left out.
  for (int i = 0; i < sdllib::SDL_NumJoysticks(); ++i) {
    if (!sdllib::SDL_IsGameController(i)) continue;
    lines << QStringLiteral("  - %1 (id: %2)")
                 .arg(QString::fromUtf8(sdllib::SDL_GameControllerNameForIndex(i)))
                 .arg(sdllib::SDL_JoystickGetDeviceInstanceID(i));
  }
  appLogger().i(QStringLiteral("GamepadService: Found %1 gamepad(s)").arg(lines.size()));
  for (const QString& line : lines) appLogger().i(line);
  return true;
}

void GamepadService::controllerAppeared() {
  // The flag is tested first, so a late signal after SDL has started does not list the pads again.
  if (sdlReady_ || !startSdl()) return;
  // Read from now on, unless the window is away (its return subscribes).
  if (!lifecycleKnown_ || lifecycle_ == Qt::ApplicationActive) subscribe();
}

// SDL reports buttons and axes only for opened pads, so opening comes before the timer starts.
// Without SDL this does nothing and the timer stays off.
void GamepadService::subscribe() {
  if (!sdlReady_) return;
  for (int i = 0; i < sdllib::SDL_NumJoysticks(); ++i)
    if (sdllib::SDL_IsGameController(i)) sdllib::SDL_GameControllerOpen(i);
  pump_.start();
}

void GamepadService::release() {
  pump_.stop();
  if (!sdlReady_) return;
  // No handles are kept here, so each is looked up by instance ID; a device that was not opened
  // gives null and is passed over.
  for (int i = 0; i < sdllib::SDL_NumJoysticks(); ++i)
    if (SDL_GameController* pad = sdllib::SDL_GameControllerFromInstanceID(sdllib::SDL_JoystickGetDeviceInstanceID(i)))
      sdllib::SDL_GameControllerClose(pad);
}

void GamepadService::didChangeAppLifecycleState(Qt::ApplicationState state) {
  // Recorded even before start(), because poll() and controllerAppeared() consult it. Until the
  // first report the window is taken as active.
  lifecycleKnown_ = true;
  lifecycle_ = state;
  if (!started_) return;
  if (state != Qt::ApplicationActive) {
    // A stopped timer means the pads are already released, as when one inactive state follows
    // another.
    if (!pump_.isActive()) return;
    appLogger().d(QStringLiteral("GamepadService: Window lost focus, releasing gamepad handles"));
    // The button-up will not be seen once the pads are closed. A repeat left running would fire
    // all its overdue steps on return, and a button left in held_ would have its next press
    // dropped as a duplicate.
    stopRepeat();
    held_.clear();
    release();
  } else if (!pump_.isActive()) {
    appLogger().d(QStringLiteral("GamepadService: Window regained focus, re-acquiring gamepad handles"));
    subscribe();
  }
}

void GamepadService::poll() {
  if (sdlReady_) {
    SDL_Event event;
    // Empties the whole queue on each tick. Events read while the window is inactive are
    // discarded, so they cannot act later.
    while (sdllib::SDL_PollEvent(&event)) {
      if (lifecycleKnown_ && lifecycle_ != Qt::ApplicationActive) continue;
      switch (event.type) {
        // For this event `which` is a device index, as the open call expects; for the removal
        // below it is an instance ID.
        case SDL_CONTROLLERDEVICEADDED:
          if (SDL_GameController* pad = sdllib::SDL_GameControllerOpen(event.cdevice.which))
            appLogger().i(QStringLiteral("GamepadService: Gamepad connected: ") +
                          QString::fromUtf8(sdllib::SDL_GameControllerName(pad)));
          break;
        case SDL_CONTROLLERDEVICEREMOVED:
          appLogger().i(QStringLiteral("GamepadService: Gamepad disconnected: %1").arg(event.cdevice.which));
          break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
          handleButton(buttonFromSdl(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
          break;
        case SDL_CONTROLLERAXISMOTION:
          // Scales SDL's 16-bit value to about -1..1; -32768 comes out slightly below -1. A
          // reading of 16384 gives 0.50002, just past the stick threshold, while 16383 stays under
          // it.
          handleAxis(axisFromSdl(event.caxis.axis), event.caxis.value / 32767.0);
          break;
        default:
          break;
      }
    }
  }
  // Comes after the events, so a release read in this tick stops the repeat before another step is
  // sent. It runs without SDL too.
  tickRepeat();
}

GamepadButton GamepadService::buttonFromSdl(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::a;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::b;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::x;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::y;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::guide;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::leftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::rightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::leftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::rightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::dpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::dpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::dpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::dpadRight;
    // Buttons without a mapping share this one value: they count as activity but trigger nothing.
    default: return GamepadButton::other;
  }
}

GamepadAxis GamepadService::axisFromSdl(int a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return GamepadAxis::leftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return GamepadAxis::leftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return GamepadAxis::rightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return GamepadAxis::rightY;
    default: return GamepadAxis::other;  // the triggers, which SDL reports as axes
  }
}

void GamepadService::activity() {
  // Calling an empty std::function throws, hence the test.
  if (onGamepadInput) onGamepadInput();
}

void GamepadService::handleButton(GamepadButton button, bool pressed) {
  // Reported before the duplicate check, so even a repeated down event counts as input.
  if (pressed) activity();
  if (pressed) {
    // Only real changes pass: a second down without an up is dropped, and so is an up whose down
    // was never recorded or was cleared on focus loss.
    if (held_.contains(button)) return;
    held_.insert(button);
  } else {
    if (!held_.remove(button)) return;
  }
  switch (button) {
    case GamepadButton::a:
      // Press and release are sent separately, so the focused view can tell how long the button is
      // held. B and the directions send both at once through press().
      deliverKey(Qt::Key_Return, pressed ? QEvent::KeyPress : QEvent::KeyRelease);
      break;
    case GamepadButton::b:
      if (pressed) press(Qt::Key_Escape);
      break;
    case GamepadButton::x:
      deliverKey(Qt::Key_Menu, pressed ? QEvent::KeyPress : QEvent::KeyRelease);
      break;
    case GamepadButton::leftShoulder:
      if (pressed) stepTab(false);
      break;
    case GamepadButton::rightShoulder:
      if (pressed) stepTab(true);
      break;
    case GamepadButton::dpadUp:
    case GamepadButton::dpadDown:
    case GamepadButton::dpadLeft:
    case GamepadButton::dpadRight:
      if (!pressed) {
        // There is one repeat for all directions, so letting go of any d-pad button ends it.
        stopRepeat();
        break;
      }
      startRepeat(button == GamepadButton::dpadUp     ? Direction::up
                  : button == GamepadButton::dpadDown ? Direction::down
                  : button == GamepadButton::dpadLeft ? Direction::left
                                                      : Direction::right);
      break;
    default:
      break;
  }
}

void GamepadService::handleAxis(GamepadAxis axis, double value) {
  // Triggers leave before the activity report. The right stick does report activity, but moves
  // nothing.
  if (axis == GamepadAxis::other) return;
  if (std::abs(value) > kActivityThreshold) activity();
  // Turns a continuous value into edges: the flags remember which side is held, so the many
  // readings of one push start a single repeat. Swinging from -0.9 straight to 0.9 switches
  // direction without a stop at the centre.
  const auto follow = [&](bool& negHeld, bool& posHeld, Direction neg, Direction pos) {
    if (value < -kStickThreshold) {
      if (negHeld) return;
      negHeld = true, posHeld = false;
      startRepeat(neg);
    } else if (value > kStickThreshold) {
      if (posHeld) return;
      posHeld = true, negHeld = false;
      startRepeat(pos);
    } else {
      // Stops only if this axis was held; otherwise jitter near the centre would cancel a repeat
      // started by the d-pad.
      if (negHeld || posHeld) stopRepeat();
      negHeld = posHeld = false;
    }
  };
  // A positive Y is down.
  if (axis == GamepadAxis::leftY) follow(stickUp_, stickDown_, Direction::up, Direction::down);
  if (axis == GamepadAxis::leftX) follow(stickLeft_, stickRight_, Direction::left, Direction::right);
}

// The first move is immediate, and a new direction replaces the running one.
void GamepadService::startRepeat(Direction direction) {
  stopRepeat();
  moveFocus(direction);
  repeating_ = true;
  repeatDirection_ = direction;
  // Pressed at 0 ms, the moves fall at 0, 480, 560, 640 and so on.
  nextRepeatAt_ = now() + kFirstRepeatMs + kRepeatMs;  // the first-repeat wait itself moves nothing
}

void GamepadService::stopRepeat() { repeating_ = false; }

void GamepadService::tickRepeat() {
  if (!repeating_) return;
  const qint64 t = now();
  // Catches up after a late tick: with steps due at 480, 560 and 640, a tick at 650 sends three
  // moves and sets the next for 720. The flag is tested again each round because a delivered key
  // may end the repeat.
  while (repeating_ && t >= nextRepeatAt_) {
    moveFocus(repeatDirection_);
    nextRepeatAt_ += kRepeatMs;
  }
}

void GamepadService::moveFocus(Direction direction) {
  switch (direction) {
    case Direction::up: press(Qt::Key_Up); break;
    case Direction::down: press(Qt::Key_Down); break;
    case Direction::left: press(Qt::Key_Left); break;
    case Direction::right: press(Qt::Key_Right); break;
  }
}

// A full tap. Both halves go through deliverKey in this order, so the press is queued ahead of its
// release.
void GamepadService::press(int key) {
  deliverKey(key, QEvent::KeyPress);
  deliverKey(key, QEvent::KeyRelease);
}

void GamepadService::deliverToFocus(int key, QEvent::Type type) {
  // After the next frame, to whatever has focus then; dropped when nothing has.
  const auto send = [key, type] {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window || !QGuiApplication::focusObject()) return;
    GamepadKeyEvent event(type, key);
    QCoreApplication::sendEvent(window, &event);
  };
  auto* quick = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
  // A window that is not exposed may swap no frames, so waiting for one could hold the key back;
  // the next event-loop turn is used instead.
  if (!quick || !quick->isExposed()) {
    QTimer::singleShot(0, QCoreApplication::instance(), send);
    return;
  }
  // Single-shot at the emission: the render thread may swap several frames before this thread
  // runs the first queued call, and each would deliver the key again.
  QObject::connect(quick, &QQuickWindow::frameSwapped, quick, send,
                   Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
  // Asks for a frame, as a still scene would draw none and the key would wait for the next change
  // on screen.
  quick->update();
}
