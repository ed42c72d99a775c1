import QtQuick
import Orbel

// What the theme's pill buttons share, drawn by Qt Quick alone: a focus stop with a label that
// is pressed by pointer, by the activation keys (Space on its release) or by the gamepad's A,
// and reads as a button to assistive tools. The sign-in screen's buttons are made of it, so
// that screen is shown without loading a control library. The buttons draw their own
// background and label as children.
Item {
    id: button

    property string text: ""
    property font font
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 0
    property real bottomPadding: 0
    readonly property bool hovered: pointer.containsMouse
    readonly property bool pressed: pointer.pressed || spaceHeld
    readonly property bool down: pressed
    property bool spaceHeld: false
    // As a control's: Tab reaches it with Qt.TabFocus, a press gives it the focus with Qt.ClickFocus.
    property int focusPolicy: Qt.StrongFocus

    signal clicked()

    activeFocusOnTab: (focusPolicy & Qt.TabFocus) !== 0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: clicked()

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSelectPressed: clicked()
    Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) spaceHeld = true }
    Keys.onReleased: (event) => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && spaceHeld) {
            event.accepted = true
            spaceHeld = false
            clicked()
        }
    }
    // The select keys without a key signal of their own (gamepad A).
    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key)) {
            event.accepted = true
            clicked()
        }
    }
    onActiveFocusChanged: if (!activeFocus) spaceHeld = false

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        onPressed: if (button.focusPolicy & Qt.ClickFocus) button.forceActiveFocus(Qt.MouseFocusReason)
        onClicked: button.clicked()
    }
}
