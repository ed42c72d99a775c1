/*
 * Maps a key event to the USB HID usage of its physical key. physicalKeyOf() looks the native scan
 * code up in a table built at compile time and turns to the logical key when that gives nothing.
 * The table holds bare usage ids, which keyboardUsage() converts on the way out; 0 means unknown
 * throughout.
 */
#include "focus/physical_key.h"

#include "models/hotkey.h"

#include <QKeyEvent>
#include <array>

namespace {
// evdev codes 0..127 to keyboard-page usage ids (0: none).
constexpr std::array<quint8, 128> kEvdevToUsage = [] {
  // Zero-filled first, so codes not set below, such as 84, read as unknown.
  std::array<quint8, 128> t{};
  t[1] = 0x29;  // Escape
  for (int i = 0; i < 9; ++i) t[2 + i] = quint8(0x1E + i);  // 1..9
  t[11] = 0x27;  // 0
  t[12] = 0x2D, t[13] = 0x2E, t[14] = 0x2A, t[15] = 0x2B;
  const char* row1 = "QWERTYUIOP";
  // evdev numbers letters by keyboard row, HID by the alphabet from A = 0x04: code 16 is Q, 16
  // letters after A, so 0x04 + 16 = 0x14.
  for (int i = 0; i < 10; ++i) t[16 + i] = quint8(0x04 + row1[i] - 'A');
  t[26] = 0x2F, t[27] = 0x30, t[28] = 0x28, t[29] = 0xE0;
  const char* row2 = "ASDFGHJKL";
  for (int i = 0; i < 9; ++i) t[30 + i] = quint8(0x04 + row2[i] - 'A');
  t[39] = 0x33, t[40] = 0x34, t[41] = 0x35, t[42] = 0xE1, t[43] = 0x31;
  const char* row3 = "ZXCVBNM";
  for (int i = 0; i < 7; ++i) t[44 + i] = quint8(0x04 + row3[i] - 'A');
  t[51] = 0x36, t[52] = 0x37, t[53] = 0x38, t[54] = 0xE5, t[56] = 0xE2, t[57] = 0x2C, t[58] = 0x39;
  for (int i = 0; i < 10; ++i) t[59 + i] = quint8(0x3A + i);  // F1..F10
  t[87] = 0x44, t[88] = 0x45, t[96] = 0x58, t[97] = 0xE4, t[100] = 0xE6;
  t[102] = 0x4A, t[103] = 0x52, t[104] = 0x4B, t[105] = 0x50, t[106] = 0x4F, t[107] = 0x4D, t[108] = 0x51;
  t[109] = 0x4E, t[110] = 0x49, t[111] = 0x4C, t[125] = 0xE3, t[126] = 0xE7;
  return t;
}();
}  // namespace

quint32 physicalKeyFromEvdev(quint32 evdevCode) {
  // The range test comes first, since a code of 128 or more would index past the table.
  if (evdevCode >= kEvdevToUsage.size() || kEvdevToUsage[evdevCode] == 0) return 0;
  return keyboardUsage(kEvdevToUsage[evdevCode]);
}

quint32 physicalKeyFromQtKey(int key) {
  using K = PhysicalKeys;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return K::letter(char('A' + (key - Qt::Key_A)));
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return K::digit1 + quint32(key - Qt::Key_1);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return K::f1 + quint32(key - Qt::Key_F1);
  switch (key) {
    // HID puts 0 after 9 (1..9 are 0x1E..0x26), Qt puts it before 1, so the digit range above
    // can't cover it.
    case Qt::Key_0: return keyboardUsage(0x27);
    case Qt::Key_Return: case Qt::Key_Enter: return K::enter;
    case Qt::Key_Escape: return K::escape;
    case Qt::Key_Backspace: return K::backspace;
    case Qt::Key_Tab: case Qt::Key_Backtab: return K::tab;
    case Qt::Key_Space: return K::space;
    case Qt::Key_Minus: return K::minus;
    case Qt::Key_Equal: case Qt::Key_Plus: return K::equal;
    case Qt::Key_CapsLock: return K::capsLock;
    case Qt::Key_Home: return K::home;
    case Qt::Key_PageUp: return K::pageUp;
    case Qt::Key_Delete: return K::deleteKey;
    case Qt::Key_End: return K::end;
    case Qt::Key_PageDown: return K::pageDown;
    case Qt::Key_Insert: return keyboardUsage(0x49);
    case Qt::Key_Right: return K::arrowRight;
    case Qt::Key_Left: return K::arrowLeft;
    case Qt::Key_Down: return K::arrowDown;
    case Qt::Key_Up: return K::arrowUp;
    // Key_Control, Key_Shift and Key_Alt don't tell the sides apart; the left key stands for both.
    case Qt::Key_Control: return K::controlLeft;
    case Qt::Key_Shift: return K::shiftLeft;
    case Qt::Key_Alt: return K::altLeft;
    case Qt::Key_Meta: case Qt::Key_Super_L: return K::metaLeft;
    case Qt::Key_Super_R: return K::metaRight;
    default: return 0;
  }
}

quint32 physicalKeyOf(const QKeyEvent& event) {
  // Above 8 the unsigned subtraction can't wrap or give code 0; scan code 24 becomes 16, which is
  // Q.
  if (event.nativeScanCode() > 8)
    if (const quint32 usage = physicalKeyFromEvdev(event.nativeScanCode() - 8)) return usage;
  return physicalKeyFromQtKey(event.key());
}
