#pragma once
// The physical keyboard: every key event of the application, seen before focus dispatch,
// as a logical key, the physical key's USB HID usage and its kind. Keeps the set of physical
// keys held (emptied when the window loses focus, since their key-ups go elsewhere). X11
// sends a release before every auto-repeat press; those releases are not key-ups and reach no
// view. A press of a key already down (detectable auto-repeat sends no releases) is a repeat.
#include "focus/back_key.h"

#include <QObject>
#include <QSet>

class QKeyEvent;

struct KeyInput {
  int logicalKey = 0;
  quint32 physicalKey = 0;  // USB HID usage; 0 when unknown
  KeyEventKind kind = KeyEventKind::down;
};

class HardwareKeyboard : public QObject {
  Q_OBJECT
 public:
  static HardwareKeyboard& instance();

  const QSet<quint32>& physicalKeysPressed() const { return pressed_; }
  // Whether a back key (keyboard, remote or gamepad) is down now: its key-up is still to come.
  bool backKeyHeld() const { return !backKeys_.isEmpty(); }
  // Whether a select key is down now.
  bool selectKeyHeld() const { return !selectKeys_.isEmpty(); }
  // The HID usage of a key event: from the native scan code (an XKB keycode on X11 and
  // Wayland, the evdev code + 8), else from the logical key.
  static quint32 physicalKeyOf(const QKeyEvent& event);
  static quint32 usageOfEvdevCode(quint32 evdevCode);
  static quint32 usageOfQtKey(int key);

 signals:
  // Observers see every hardware key event; none of them consumes it.
  void keyEvent(const KeyInput& input);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HardwareKeyboard();
  QSet<quint32> pressed_;
  QSet<int> backKeys_;    // logical back keys held
  QSet<int> selectKeys_;  // logical select keys held
  QSet<quint64> held_;  // every key down now, by heldKeyOf
  static quint64 heldKeyOf(const QKeyEvent& event);
};
