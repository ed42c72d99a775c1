import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A round icon button of the libraries app bar: the theme's focus fill behind it while it has
// the keyboard focus (white at 20 % on dark themes); on light themes, where a pale fill on the
// near-white bar cannot be seen, the focus border as well, as other focus stops draw it. Left, right and down go to the caller; up is taken without a move; select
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

    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
    Rectangle {
        objectName: "appBarButtonFocus"
        anchors.fill: parent
        radius: 20
        color: button.keyboardFocused ? FocusTheme.focusBackground
             : area.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
        border.width: FocusTheme.borderWidth
        border.color: button.keyboardFocused && !Theme.dark ? FocusTheme.focusBorderColor : "transparent"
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
