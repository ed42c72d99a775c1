import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A round icon button of the home app bar: a glyph in the bar's ink (white over the carousel,
// the text colour once the bar is solid), and a veil of the ink at 20 % while it has focus.
AbstractButton {
    id: button

    property int glyph: 0
    property real glyphSize: 24
    property bool filled: false
    property color ink: "white"
    property color glyphColor: ink

    width: 40
    height: 40
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    background: Rectangle {
        radius: 20
        color: button.activeFocus ? Qt.rgba(button.ink.r, button.ink.g, button.ink.b, 0.2)
               : button.hovered ? Qt.rgba(button.ink.r, button.ink.g, button.ink.b, 0.1) : "transparent"
    }
    contentItem: AppIcon {
        icon: button.glyph
        size: button.glyphSize
        fill: button.filled ? 1 : 0
        color: button.glyphColor
    }
}
