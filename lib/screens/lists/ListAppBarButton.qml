import QtQuick
import QtQuick.Controls.Basic
import Orbel

// One app-bar button of a list page: a filled icon with its tooltip. It is drawn on a rounded
// box while the page's key cursor is on it in keyboard mode; its keys go to the page.
FocusScope {
    id: button

    property int icon: 0
    property string tooltip: ""
    property color iconColor: MonoTokens.text
    property bool highlighted: false
    // Select presses the button (off where the owner acts on the keys).
    property bool handlesSelect: false
    signal pressed()

    width: 44
    height: 44
    activeFocusOnTab: true

    Rectangle {
        objectName: "buttonHighlight"
        anchors.fill: parent
        radius: 20
        visible: button.highlighted
        color: Theme.colorScheme.surfaceContainerHighest.a > 0 ? Theme.colorScheme.surfaceContainerHighest
                                                                : Theme.colorScheme.surface
    }
    AppIcon {
        anchors.centerIn: parent
        icon: button.icon
        size: 24
        color: button.iconColor
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }
    ToolTip.visible: area.containsMouse && button.tooltip.length > 0
    ToolTip.text: button.tooltip
    ToolTip.delay: 600
    Keys.onPressed: (event) => {
        if (handlesSelect && BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
            event.accepted = true
            button.pressed()
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
}
