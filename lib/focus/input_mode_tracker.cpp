#include "focus/input_mode_tracker.h"

#include "focus/hardware_keyboard.h"
#include "services/gamepad_service.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {
// The tracker whose callback GamepadService::onGamepadInput holds.
InputModeTracker* gamepadOwner = nullptr;
}  // namespace

InputModeTracker::InputModeTracker(QObject* parent) : QObject(parent) {
  // Where the pointer rests now: a move event there is not the user's.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) lastPointer_ = QCursor::pos();
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  // Key-downs come through the hardware keyboard's observers (repeats and key-ups do not count).
  connect(&HardwareKeyboard::instance(), &HardwareKeyboard::keyEvent, this, [this](const KeyInput& input) {
    if (input.kind != KeyEventKind::down) return;
    ++keyDowns_;
    setMode(InputMode::keyboard);
  });
  GamepadService::onGamepadInput = [this] { setMode(InputMode::keyboard); };
  gamepadOwner = this;
}

InputModeTracker::~InputModeTracker() {
  // A later tracker took the gamepad over: its callback stays.
  if (gamepadOwner != this) return;
  GamepadService::onGamepadInput = nullptr;
  gamepadOwner = nullptr;
}

void InputModeTracker::setMode(InputMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit modeChanged();
}

bool InputModeTracker::eventFilter(QObject* watched, QEvent* event) {
  // Events reach the window first; looking only there counts each input once.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      lastPointer_ = static_cast<QSinglePointEvent*>(event)->globalPosition();
      setMode(InputMode::pointer);
      break;
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      setMode(InputMode::pointer);
      break;
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
      // A still pointer gets move events when what lies under it changes (a page opening
      // under it): only a pointer that really moved is the user's.
      auto* move = static_cast<QSinglePointEvent*>(event);
      if (move->buttons() != Qt::NoButton || move->globalPosition() == lastPointer_) break;
      lastPointer_ = move->globalPosition();
      setMode(InputMode::pointer);
      break;
    }
    default:
      break;
  }
  return false;
}
