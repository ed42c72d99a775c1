import QtQuick
import Orbel

// One icon button of the player's control bar as a focus stop: select or a click runs its
// action (none: it stays focusable and does nothing), arrows go to the bar's key handler.
FocusableWrapper {
    id: button

    property int glyph: 0
    property real iconSize: 24
    property color iconColor: "white"
    property var action: null
    property string label: ""
    property string tooltip: ""
    // The bar's handler for this button's keys: (event, released) => bool.
    property var keyHandler: null

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16
    borderRadius: 20
    useBackgroundFocus: true
    focusFill: FocusTheme.focusBackgroundOnDark
    disableScale: true
    autoScroll: false
    descendantsAreFocusable: false
    semanticLabel: label
    onSelect: function() { if (typeof button.action === "function") button.action() }
    onKeyEvent: function(event, released) {
        return typeof button.keyHandler === "function" ? button.keyHandler(event, released) : false
    }

    AppIcon {
        anchors.centerIn: parent
        icon: button.glyph
        size: button.iconSize
        color: button.iconColor
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.action === "function") button.action()
    }

    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: button.borderRadius
        color: Qt.rgba(1, 1, 1, mouse.containsMouse ? 0.12 : 0)
    }

    Rectangle {
        visible: button.tooltip.length > 0 && mouse.containsMouse
        anchors.bottom: parent.top
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: tip.implicitWidth + 16
        height: tip.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0.1, 0.1, 0.1, 0.9)
        Text {
            textFormat: Text.PlainText
            id: tip
            anchors.centerIn: parent
            text: button.tooltip
            color: "white"
            font.pixelSize: 12
        }
    }
}
