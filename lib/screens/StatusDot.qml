import QtQuick
import Orbel

// A small state light: green with a soft halo when online, a hollow muted ring when not.
Item {
    id: dot
    property bool online: false
    width: 12
    height: 12

    Rectangle {
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: "#2EBD6B"
        opacity: dot.online ? 0.18 : 0
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: dot.online ? "#2EBD6B" : "transparent"
        border.width: dot.online ? 0 : 2
        border.color: MonoTokens.textMuted
    }
}
