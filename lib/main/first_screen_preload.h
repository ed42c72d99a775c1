#pragma once
// The views the application shows first after the splash (the application shell with its page
// stack, the splash screen of the start-up check and the sign-in screen) are compiled on the QML
// engine's loader thread while the window draws its first frame, a time the GUI thread spends
// waiting for that frame. The root view and the navigator then find them compiled. The main
// screen is left out: compiled ahead it would be held by every start that ends on the sign-in
// screen.
#include <QList>
#include <QUrl>

class QQmlComponent;
class QQmlEngine;

namespace first_screen_preload {

// The views compiled ahead, in the order they are opened.
QList<QUrl> views();

// Starts compiling them for `engine`, once per engine; the components belong to the engine.
QList<QQmlComponent*> start(QQmlEngine* engine);

}  // namespace first_screen_preload
