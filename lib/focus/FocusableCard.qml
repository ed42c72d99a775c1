import QtQuick
import Orbel

// A card whose focused state is decided by its parent (a row that holds focus tells it whether
// it is the current item): no focus node of its own, a tap and an optional long press, and
// while `isFocused` in keyboard mode the focus border and a 1.02 scale.
Item {
    id: card

    property bool isFocused: false
    property var onTap: null
    property var onLongPress: null
    default property alias content: body.data

    readonly property bool keyboardFocused: isFocused && InputModeTracker.isKeyboardMode

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    Item {
        anchors.fill: parent
        scale: card.keyboardFocused ? 1.02 : 1.0
        Behavior on scale { NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }

        Item {
            id: body
            anchors.fill: parent
        }

        Rectangle {
            objectName: "focusDecoration"
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: FocusTheme.borderWidth
            border.color: card.keyboardFocused ? FocusTheme.focusBorderColor : "transparent"
            Behavior on border.color { ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        pressAndHoldInterval: 500
        onClicked: if (typeof card.onTap === "function") card.onTap()
        onPressAndHold: if (typeof card.onLongPress === "function") card.onLongPress()
    }
}
