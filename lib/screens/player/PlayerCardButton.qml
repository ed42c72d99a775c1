import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A button of the player's cards: filled white with black text, or outlined in white. Select
// (gamepad A too) presses it; left/right move to its neighbour; up and down stay on the card.
Button {
    id: button

    property bool filled: false
    property int trailingGlyph: 0
    property Item leftNeighbour: null
    property Item rightNeighbour: null
    readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode

    implicitHeight: 40
    font.pixelSize: 14
    font.weight: Font.DemiBold

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Right && rightNeighbour) { rightNeighbour.forceActiveFocus(); event.accepted = true }
        else if (event.key === Qt.Key_Left && leftNeighbour) { leftNeighbour.forceActiveFocus(); event.accepted = true }
        else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) event.accepted = true
        else if (BackKeys.isSelectKey(event.key)) {
            button.clicked(); event.accepted = true
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: button.filled ? "black" : "white"
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.trailingGlyph !== 0
            icon: button.trailingGlyph
            size: 18
            color: button.filled ? "black" : "white"
        }
    }
    }

    background: Rectangle {
        radius: 8
        color: button.filled ? (button.down ? "#dddddd" : "white") : (button.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
        border.width: button.showFocus ? 2 : (button.filled ? 0 : 1)
        border.color: button.showFocus ? FocusTheme.focusBorderColor : Qt.rgba(1, 1, 1, 0.5)
    }
}
