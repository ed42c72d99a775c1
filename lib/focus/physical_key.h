#pragma once
// The physical key of a key event as a USB HID usage (the form hotkeys are stored in). X11 and
// Wayland report the evdev code plus 8 as the native scan code; events without one (synthetic
// ones) fall back to the key's usual place on a US keyboard.
#include <QtGlobal>

class QKeyEvent;

quint32 physicalKeyOf(const QKeyEvent& event);
// The usage of an evdev key code; 0 when unknown.
quint32 physicalKeyFromEvdev(quint32 evdevCode);
// The usage of a Qt key on a US layout; 0 when unknown.
quint32 physicalKeyFromQtKey(int key);
