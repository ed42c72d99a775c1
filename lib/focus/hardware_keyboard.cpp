#include "focus/hardware_keyboard.h"

#include "models/hotkey.h"

#include <QCoreApplication>
#include <QKeyEvent>

HardwareKeyboard& HardwareKeyboard::instance() {
  static HardwareKeyboard* keyboard = new HardwareKeyboard;
  return *keyboard;
}

HardwareKeyboard::HardwareKeyboard() {
  if (auto* app = QCoreApplication::instance()) {
    setParent(app);
    app->installEventFilter(this);
  }
}

quint32 HardwareKeyboard::usageOfEvdevCode(quint32 code) {
  // Linux input event codes 1..127 and their keyboard-page usage ids (0 = none).
  static constexpr quint8 kUsage[128] = {
      0x00, 0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x2B,  // 0..15
      0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0, 0x04, 0x16,  // 16..31
      0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x35, 0xE1, 0x31, 0x1D, 0x1B, 0x06, 0x19,  // 32..47
      0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55, 0xE2, 0x2C, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,  // 48..63
      0x3F, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47, 0x5F, 0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59,  // 64..79
      0x5A, 0x5B, 0x62, 0x63, 0x00, 0x00, 0x64, 0x44, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 80..95
      0x58, 0xE4, 0x54, 0x46, 0xE6, 0x00, 0x4A, 0x52, 0x4B, 0x50, 0x4F, 0x4D, 0x51, 0x4E, 0x49, 0x4C,  // 96..111
      0x00, 0x7F, 0x81, 0x80, 0x00, 0x67, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3, 0xE7, 0x65,  // 112..127
  };
  if (code >= 128 || kUsage[code] == 0) return 0;
  return keyboardUsage(kUsage[code]);
}

quint32 HardwareKeyboard::usageOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return PhysicalKeys::letter(char('A' + (key - Qt::Key_A)));
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return PhysicalKeys::digit1 + quint32(key - Qt::Key_1);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return PhysicalKeys::f1 + quint32(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_0: return PhysicalKeys::digit1 + 9;
    case Qt::Key_Return: return PhysicalKeys::enter;
    case Qt::Key_Enter: return keyboardUsage(0x58);
    case Qt::Key_Escape: return PhysicalKeys::escape;
    case Qt::Key_Backspace: return PhysicalKeys::backspace;
    case Qt::Key_Tab: return PhysicalKeys::tab;
    case Qt::Key_Space: return PhysicalKeys::space;
    case Qt::Key_Minus: return PhysicalKeys::minus;
    case Qt::Key_Equal: return PhysicalKeys::equal;
    case Qt::Key_CapsLock: return PhysicalKeys::capsLock;
    case Qt::Key_Home: return PhysicalKeys::home;
    case Qt::Key_PageUp: return PhysicalKeys::pageUp;
    case Qt::Key_Delete: return PhysicalKeys::deleteKey;
    case Qt::Key_End: return PhysicalKeys::end;
    case Qt::Key_PageDown: return PhysicalKeys::pageDown;
    case Qt::Key_Right: return PhysicalKeys::arrowRight;
    case Qt::Key_Left: return PhysicalKeys::arrowLeft;
    case Qt::Key_Down: return PhysicalKeys::arrowDown;
    case Qt::Key_Up: return PhysicalKeys::arrowUp;
    case Qt::Key_Control: return PhysicalKeys::controlLeft;
    case Qt::Key_Shift: return PhysicalKeys::shiftLeft;
    case Qt::Key_Alt: return PhysicalKeys::altLeft;
    case Qt::Key_Meta: return PhysicalKeys::metaLeft;
    case Qt::Key_Menu: return keyboardUsage(0x65);
    default: return 0;
  }
}

quint32 HardwareKeyboard::physicalKeyOf(const QKeyEvent& event) {
  const quint32 native = event.nativeScanCode();
  if (native > 8) {
    if (const quint32 usage = usageOfEvdevCode(native - 8)) return usage;
  }
  return usageOfQtKey(event.key());
}

quint64 HardwareKeyboard::heldKeyOf(const QKeyEvent& event) {
  // The key as the platform numbers it where it does (a repeat keeps its scan code while the
  // logical key may change with the modifiers), else the logical key.
  if (event.nativeScanCode() != 0) return (quint64(1) << 32) | event.nativeScanCode();
  return quint32(event.key());
}

bool HardwareKeyboard::eventFilter(QObject* watched, QEvent* event) {
  // Events reach the window first; looking only there sees each one once.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool release = event->type() == QEvent::KeyRelease;
      // Part of a held key, not its key-up: no view sees it, so a held back key acts once.
      if (release && key->isAutoRepeat()) return true;
      // With detectable auto-repeat a held key sends presses only, which Qt does not mark:
      // a press of a key that is down already goes to the views as the repeat it is.
      const quint64 held = heldKeyOf(*key);
      if (!release && !key->isAutoRepeat() && held_.contains(held)) {
        QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                         key->nativeModifiers(), key->text(), true, key->count(), key->device());
        QCoreApplication::sendEvent(watched, &repeat);
        event->setAccepted(repeat.isAccepted());
        return true;
      }
      // A fresh select press is never part of an earlier one: a swallow armed for a key-up that
      // went elsewhere (the focus moved while the key was down) or never came (armed with no
      // select key down) must not take this press.
      if (!release && DpadKeyExtension::isSelectKey(key->key()) && !selectKeyHeld())
        SelectKeyUpSuppressor::suppressing = false;
      if (release)
        held_.remove(held);
      else
        held_.insert(held);
      KeyInput input{key->key(), physicalKeyOf(*key),
                     release ? KeyEventKind::up : key->isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down};
      if (input.physicalKey != 0) {
        if (release)
          pressed_.remove(input.physicalKey);
        else
          pressed_.insert(input.physicalKey);
      }
      if (DpadKeyExtension::isBackKey(input.logicalKey)) {
        if (release)
          backKeys_.remove(input.logicalKey);
        else
          backKeys_.insert(input.logicalKey);
      }
      if (DpadKeyExtension::isSelectKey(input.logicalKey)) {
        if (release)
          selectKeys_.remove(input.logicalKey);
        else
          selectKeys_.insert(input.logicalKey);
      }
      emit keyEvent(input);
      break;
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
      pressed_.clear();
      held_.clear();
      backKeys_.clear();
      selectKeys_.clear();
      break;
    default:
      break;
  }
  return false;
}
