#pragma once
// A key binding of the player: one physical key, identified by its USB HID usage
// (usage page times 65536 plus usage id), and the modifiers that must be held.
#include <QList>
#include <QString>
#include <optional>

// The USB HID usage of a key on the keyboard page (0x07).
constexpr quint32 keyboardUsage(quint32 usageId) { return 0x00070000u | usageId; }

struct PhysicalKeys {
  static constexpr quint32 keyA = keyboardUsage(0x04);  // letters run to Z at 0x1D
  static constexpr quint32 digit1 = keyboardUsage(0x1E);  // digits 1..9 then 0 at 0x27
  static constexpr quint32 enter = keyboardUsage(0x28);
  static constexpr quint32 escape = keyboardUsage(0x29);
  static constexpr quint32 backspace = keyboardUsage(0x2A);
  static constexpr quint32 tab = keyboardUsage(0x2B);
  static constexpr quint32 space = keyboardUsage(0x2C);
  static constexpr quint32 minus = keyboardUsage(0x2D);
  static constexpr quint32 equal = keyboardUsage(0x2E);
  static constexpr quint32 capsLock = keyboardUsage(0x39);
  static constexpr quint32 f1 = keyboardUsage(0x3A);  // F1..F12 run to 0x45
  static constexpr quint32 home = keyboardUsage(0x4A);
  static constexpr quint32 pageUp = keyboardUsage(0x4B);
  static constexpr quint32 deleteKey = keyboardUsage(0x4C);
  static constexpr quint32 end = keyboardUsage(0x4D);
  static constexpr quint32 pageDown = keyboardUsage(0x4E);
  static constexpr quint32 arrowRight = keyboardUsage(0x4F);
  static constexpr quint32 arrowLeft = keyboardUsage(0x50);
  static constexpr quint32 arrowDown = keyboardUsage(0x51);
  static constexpr quint32 arrowUp = keyboardUsage(0x52);
  static constexpr quint32 controlLeft = keyboardUsage(0xE0);
  static constexpr quint32 shiftLeft = keyboardUsage(0xE1);
  static constexpr quint32 altLeft = keyboardUsage(0xE2);
  static constexpr quint32 metaLeft = keyboardUsage(0xE3);
  static constexpr quint32 controlRight = keyboardUsage(0xE4);
  static constexpr quint32 shiftRight = keyboardUsage(0xE5);
  static constexpr quint32 altRight = keyboardUsage(0xE6);
  static constexpr quint32 metaRight = keyboardUsage(0xE7);
  static constexpr quint32 fn = 0x00000012u;  // outside the keyboard page

  static constexpr quint32 letter(char c) { return keyA + quint32(c - 'A'); }
};

enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

// All modifiers, in declaration order.
QList<HotKeyModifier> allHotKeyModifiers();
// "alt", "capsLock", "control", "fn", "meta", "shift".
QString hotKeyModifierName(HotKeyModifier modifier);
std::optional<HotKeyModifier> hotKeyModifierFromName(const QString& name);
// The physical keys that count as the modifier; the first stands for it when shown as a key.
QList<quint32> hotKeyModifierPhysicalKeys(HotKeyModifier modifier);

struct HotKey {
  quint32 physicalKey = 0;
  std::optional<QList<HotKeyModifier>> modifiers;  // absent and empty both mean none

  bool operator==(const HotKey&) const = default;
};

// The label of a physical key ("A", "Space", "Arrow Right", "Ctrl", ...); "Unknown" otherwise.
QString physicalKeyLabel(quint32 physicalKey);
