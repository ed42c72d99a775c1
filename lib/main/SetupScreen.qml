import QtQuick
import Orbel

// The first screen: the splash on a black page while the start-up check decides where the
// application starts (sign-in, online, offline); it then replaces itself.
Rectangle {
    id: screen
    objectName: "setupScreen"
    color: "black"

    SetupScreenState {
        id: check
    }

    Splash {
        objectName: "splash"
        anchors.centerIn: parent
    }
}
