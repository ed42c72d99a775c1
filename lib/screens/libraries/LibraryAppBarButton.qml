import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A round icon button of the libraries app bar: white at 20 % behind it while it has the
// keyboard focus. Left, right and down go to the caller; up is taken without a move; select
// (or a click) runs onActivated.
Item {
    id: button

    property int glyph: 0
    property string tooltip: ""
    property var onLeft: null
    property var onRight: null
    property var onDown: null
    property var onActivated: null

    width: 40
    height: 40
    activeFocusOnTab: true

    function run(action) { if (typeof action === "function") action() }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left) run(onLeft)
        else if (event.key === Qt.Key_Right) run(onRight)
        else if (event.key === Qt.Key_Down) run(onDown)
        else if (event.key === Qt.Key_Up) {}
        else if (BackKeys.isSelectKey(event.key)) { if (!event.isAutoRepeat) run(onActivated) }
        else return
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: button.activeFocus && InputModeTracker.isKeyboardMode ? Qt.rgba(1, 1, 1, 0.2)
             : area.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        icon: button.glyph
        size: 24
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.run(button.onActivated)
    }
    ToolTip.visible: area.containsMouse && tooltip.length > 0
    ToolTip.text: tooltip
}
