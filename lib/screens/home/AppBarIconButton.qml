import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A round icon button of the home app bar: a white glyph, and a white veil at 20 % while it
// has focus.
AbstractButton {
    id: button

    property int glyph: 0
    property real glyphSize: 24
    property bool filled: false
    property color glyphColor: "white"

    width: 40
    height: 40
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    background: Rectangle {
        radius: 20
        color: button.activeFocus ? Qt.rgba(1, 1, 1, 0.2)
               : button.hovered ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
    }
    contentItem: AppIcon {
        icon: button.glyph
        size: button.glyphSize
        fill: button.filled ? 1 : 0
        color: button.glyphColor
    }
}
