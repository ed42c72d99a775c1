import QtQuick
import Orbel

// The body of a chip: a focus stop on the caller's node with the caller's key handler
// (keyHandler(event, released) answers handled), a tap action, and a 20-radius box whose
// colour changes with the focus animation.
Item {
    id: chip

    property FocusNode focusNode: null
    property var keyHandler: null
    property var onTap: null
    property color backgroundColor: "transparent"
    property real horizontalPadding: 16
    property real verticalPadding: 8
    default property alias content: box.data

    implicitWidth: box.childrenRect.width + 2 * horizontalPadding
    implicitHeight: box.childrenRect.height + 2 * verticalPadding
    activeFocusOnTab: true

    onFocusNodeChanged: if (focusNode) focusNode.item = chip
    Component.onCompleted: if (focusNode) focusNode.item = chip

    Keys.onPressed: (event) => { if (typeof keyHandler === "function") event.accepted = keyHandler(event, false) === true }
    Keys.onReleased: (event) => { if (typeof keyHandler === "function") event.accepted = keyHandler(event, true) === true }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: chip.backgroundColor
        Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
    }

    Item {
        id: box
        x: chip.horizontalPadding
        y: chip.verticalPadding
        width: childrenRect.width
        height: childrenRect.height
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof chip.onTap === "function") chip.onTap()
    }
}
