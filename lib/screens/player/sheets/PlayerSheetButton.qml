import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A pill button of the player sheets, which are dark in both themes: outlined, filled in
// `fillColor`, or plain text; a white ring shows keyboard focus.
Button {
    id: button

    property int iconGlyph: 0
    // "outlined", "filled" or "text".
    property string kind: "filled"
    property color fillColor: Qt.rgba(1, 1, 1, 0.16)
    property color labelColor: "#FFFFFF"
    readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode

    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: 15
    font.weight: Font.DemiBold
    opacity: enabled ? 1 : 0.4
    // Every select key presses it: Enter, the keypad's Enter, a remote's Select, gamepad A.
    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key)) {
            event.accepted = true
            clicked()
        }
    }

    contentItem: Row {
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: button.iconGlyph
            size: 20
            color: button.labelColor
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: button.labelColor
        }
    }

    background: Rectangle {
        implicitHeight: 44
        radius: height / 2
        color: button.kind === "filled" ? button.fillColor
             : button.down ? Qt.rgba(1, 1, 1, 0.12) : button.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        border.width: button.showFocus ? 2 : button.kind === "outlined" ? 1 : 0
        border.color: button.showFocus ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0.4)
    }
}
