#include "host/key_repeat.h"

#include <QGuiApplication>

// Xlib's macros (None, Bool, KeyPress…) clash with Qt's names: it comes after every Qt header.
#include <X11/XKBlib.h>

bool host::enableDetectableAutoRepeat() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  Bool supported = False;
  return XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}
