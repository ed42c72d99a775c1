import QtQuick
import Orbel

// The first route: applies the default orientations (a desktop window has none to change) and
// shows the first screen.
SetupScreen {
}
