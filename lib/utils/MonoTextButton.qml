import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A text button of the dialogs: the label in the text colour (or the given one) on a pill that
// shows on hover, press and keyboard focus.
Button {
    id: button

    property color labelColor: MonoTokens.text
    // The focus shows whenever the user steers with keys, also on the button a dialog focuses
    // as it opens (the toolkit's own visual focus waits for a Tab).
    readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode

    flat: true
    padding: 10
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: 14
    font.weight: Font.DemiBold
    // Select keys (Enter, the keypad's Enter, a gamepad's A) press it, as Space does.
    Keys.onPressed: (event) => {
        if (!BackKeys.isSelectKey(event.key)) return
        event.accepted = true
        if (!event.isAutoRepeat && button.enabled) button.clicked()
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: button.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitHeight: 40
        radius: height / 2
        color: button.labelColor
        opacity: button.down ? 0.16 : (button.hovered || button.showFocus) ? 0.08 : 0
        border.width: button.showFocus ? 1 : 0
        border.color: button.labelColor
        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
    }
}
