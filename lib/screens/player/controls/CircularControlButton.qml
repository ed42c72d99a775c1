import QtQuick
import Orbel

// A round button of the touch layout: a black 50 % circle around a white icon (30 % without
// an action).
Rectangle {
    id: button

    property int glyph: 0
    property real iconSize: 48
    property var onPressed: null
    property string label: ""

    width: iconSize + 24
    height: width
    radius: width / 2
    color: Qt.rgba(0, 0, 0, 0.5)

    AppIcon {
        anchors.centerIn: parent
        icon: button.glyph
        size: button.iconSize
        color: typeof button.onPressed === "function" ? "white" : Qt.rgba(1, 1, 1, 0.3)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (typeof button.onPressed === "function") button.onPressed()
    }

    Accessible.role: Accessible.Button
    Accessible.name: label
}
