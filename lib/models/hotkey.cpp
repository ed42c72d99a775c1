/*
 * Translates modifiers to and from their names, lists the physical keys behind each modifier, and
 * labels physical keys for display. The name lookup runs through the modifier list and the name
 * function, so the three must agree. Labels are found by narrowing: first the usage page, then the
 * contiguous runs of letters, digits and function keys by arithmetic, and last a table of single
 * keys.
 */
#include "models/hotkey.h"

QList<HotKeyModifier> allHotKeyModifiers() {
  // Kept by hand: a modifier added to the enumeration but not here could not be found by
  // hotKeyModifierFromName.
  return {HotKeyModifier::alt, HotKeyModifier::capsLock, HotKeyModifier::control,
          HotKeyModifier::fn,  HotKeyModifier::meta,     HotKeyModifier::shift};
}

QString hotKeyModifierName(HotKeyModifier modifier) {
  switch (modifier) {
    case HotKeyModifier::alt:
      return QStringLiteral("alt");
    case HotKeyModifier::capsLock:
      return QStringLiteral("capsLock");
    case HotKeyModifier::control:
      return QStringLiteral("control");
    case HotKeyModifier::fn:
      return QStringLiteral("fn");
    case HotKeyModifier::meta:
      return QStringLiteral("meta");
    case HotKeyModifier::shift:
      return QStringLiteral("shift");
  }
  return QString();
}

std::optional<HotKeyModifier> hotKeyModifierFromName(const QString& name) {
  for (HotKeyModifier m : allHotKeyModifiers()) {
    // The match is exact and case-sensitive, so "Alt" or an empty name finds nothing.
    if (hotKeyModifierName(m) == name) return m;
  }
  return std::nullopt;
}

QList<quint32> hotKeyModifierPhysicalKeys(HotKeyModifier modifier) {
  using K = PhysicalKeys;
  switch (modifier) {
    case HotKeyModifier::alt:
      return {K::altLeft, K::altRight};
    case HotKeyModifier::capsLock:
      return {K::capsLock};
    case HotKeyModifier::control:
      return {K::controlLeft, K::controlRight};
    case HotKeyModifier::fn:
      return {K::fn};
    case HotKeyModifier::meta:
      return {K::metaLeft, K::metaRight};
    case HotKeyModifier::shift:
      return {K::shiftLeft, K::shiftRight};
  }
  return {};
}

QString physicalKeyLabel(quint32 physicalKey) {
  // Tested first because its code has a zero usage page, which the next check would label Unknown.
  if (physicalKey == PhysicalKeys::fn) return QStringLiteral("Fn");
  // The upper 16 bits are the usage page; without this check, id 0x04 of another page would be
  // labelled "A".
  if ((physicalKey & 0xFFFF0000u) != 0x00070000u) return QStringLiteral("Unknown");
  const quint32 id = physicalKey & 0xFFFFu;
  // Letters follow the alphabet: 0x17 minus 0x04 is 19, which gives "T".
  if (id >= 0x04 && id <= 0x1D) return QString(QChar(u'A' + (id - 0x04)));
  // The run starts at 1, not 0: 0x1E gives "1" and 0x26 gives "9".
  if (id >= 0x1E && id <= 0x26) return QString::number(id - 0x1E + 1);
  // Zero comes after nine in the usage order, so the formula above would give "10".
  if (id == 0x27) return QStringLiteral("0");
  if (id >= 0x3A && id <= 0x45) return u'F' + QString::number(id - 0x3A + 1);
  switch (id) {
    case 0x28: return QStringLiteral("Enter");
    case 0x29: return QStringLiteral("Escape");
    case 0x2A: return QStringLiteral("Backspace");
    case 0x2B: return QStringLiteral("Tab");
    case 0x2C: return QStringLiteral("Space");
    case 0x2D: return QStringLiteral("-");
    case 0x2E: return QStringLiteral("=");
    case 0x2F: return QStringLiteral("[");
    case 0x30: return QStringLiteral("]");
    case 0x31: return QStringLiteral("\\");
    case 0x33: return QStringLiteral(";");
    case 0x34: return QStringLiteral("'");
    case 0x35: return QStringLiteral("`");
    case 0x36: return QStringLiteral(",");
    case 0x37: return QStringLiteral(".");
    case 0x38: return QStringLiteral("/");
    case 0x39: return QStringLiteral("CapsLock");
    case 0x4A: return QStringLiteral("Home");
    case 0x4B: return QStringLiteral("Page Up");
    case 0x4C: return QStringLiteral("Delete");
    case 0x4D: return QStringLiteral("End");
    case 0x4E: return QStringLiteral("Page Down");
    case 0x4F: return QStringLiteral("Arrow Right");
    case 0x50: return QStringLiteral("Arrow Left");
    case 0x51: return QStringLiteral("Arrow Down");
    case 0x52: return QStringLiteral("Arrow Up");
    // Left and right keys share a label, so a label alone does not identify the physical key.
    case 0xE0: case 0xE4: return QStringLiteral("Ctrl");
    case 0xE1: case 0xE5: return QStringLiteral("Shift");
    case 0xE2: case 0xE6: return QStringLiteral("Alt");
    case 0xE3: case 0xE7: return QStringLiteral("Meta");
    // Also covers keyboard page ids without an entry, such as 0x32.
    default: return QStringLiteral("Unknown");
  }
}
