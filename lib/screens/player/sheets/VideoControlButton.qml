import QtQuick
import QtQuick.Controls.Basic
import Orbel

// An icon button of the player controls: white, or amber while its setting is in effect;
// with a focus node it is a focus stop that acts on select and hands other keys to keyHandler.
FocusableWrapper {
    id: button

    property int icon: 0
    property var onPressed: null
    property string tooltip: ""
    property bool isActive: false
    property var keyHandler: null

    implicitWidth: 40
    implicitHeight: 40
    width: 40
    height: 40
    borderRadius: 20
    useBackgroundFocus: true
    focusFill: FocusTheme.focusBackgroundOnDark
    activeFocusOnTab: focusNode !== null
    focus: false
    onSelect: function() { if (typeof button.onPressed === "function") button.onPressed() }
    onKeyEvent: keyHandler

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        icon: button.icon
        size: 24
        color: button.isActive ? "#FFC107" : "#FFFFFF"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.onPressed === "function") button.onPressed()
    }
    ToolTip.visible: mouse.containsMouse && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 500
}
