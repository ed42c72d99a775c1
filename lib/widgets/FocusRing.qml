import QtQuick
import Orbel

// The keyboard focus decoration: a ring just outside its parent, shown while the parent has
// the focus and the user steers with keys.
Rectangle {
    id: ring

    property bool shown: false
    property real gap: 3
    property real cornerRadius: 12

    anchors.fill: parent
    anchors.margins: -gap
    radius: cornerRadius + gap
    color: "transparent"
    border.width: 2
    border.color: MonoTokens.text
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
}
