#include "focus/input_mode_tracker.h"

#include "focus/hardware_keyboard.h"
#include "services/gamepad_service.h"

#include <QCoreApplication>
#include <QKeyEvent>

InputModeTracker::InputModeTracker(QObject* parent) : QObject(parent) {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  // Key-downs come through the hardware keyboard's observers (repeats and key-ups do not count).
  connect(&HardwareKeyboard::instance(), &HardwareKeyboard::keyEvent, this, [this](const KeyInput& input) {
    if (input.kind == KeyEventKind::down) setMode(InputMode::keyboard);
  });
  GamepadService::onGamepadInput = [this] { setMode(InputMode::keyboard); };
}

InputModeTracker::~InputModeTracker() { GamepadService::onGamepadInput = nullptr; }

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
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      setMode(InputMode::pointer);
      break;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
      if (static_cast<QSinglePointEvent*>(event)->buttons() == Qt::NoButton) setMode(InputMode::pointer);
      break;
    default:
      break;
  }
  return false;
}
