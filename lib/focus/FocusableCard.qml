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
        id: scaled
        anchors.fill: parent
        scale: card.look ? card.look.shownScale : 1.0

        Item {
            id: body
            anchors.fill: parent
        }
    }

    // The focus look, made the first time the card shows focus; over the content.
    property FocusLook look: null
    onKeyboardFocusedChanged: makeLook()
    Component.onCompleted: makeLook()
    function makeLook() {
        if (look || !keyboardFocused)
            return
        look = focusLook.createObject(scaled)
        look.shown = Qt.binding(function() { return card.keyboardFocused })
    }
    Component {
        id: focusLook
        FocusLook { anchors.fill: parent }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        pressAndHoldInterval: 500
        onClicked: if (typeof card.onTap === "function") card.onTap()
        onPressAndHold: if (typeof card.onLongPress === "function") card.onLongPress()
    }
}
