import QtQuick
import Orbel

// A round icon button of sheet headers: a focus stop that acts on select or a click.
Item {
    id: button

    property int glyph: 0
    property color glyphColor: Theme.colorScheme.onSurface
    property bool mirrorInRtl: false
    property FocusNode focusNode: null
    property var onActivated: null

    implicitWidth: 40
    implicitHeight: 40
    activeFocusOnTab: true

    onFocusNodeChanged: if (focusNode) focusNode.item = button
    Component.onCompleted: if (focusNode) focusNode.item = button

    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
            if (typeof onActivated === "function")
                onActivated()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: mouse.containsMouse ? Qt.rgba(button.glyphColor.r, button.glyphColor.g, button.glyphColor.b, 0.08) : "transparent"
        border.width: FocusTheme.borderWidth
        border.color: button.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBorderColor : "transparent"
    }

    AppIcon {
        anchors.centerIn: parent
        icon: button.glyph
        size: 24
        color: button.glyphColor
        mirrorInRtl: button.mirrorInRtl
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof button.onActivated === "function") button.onActivated()
    }
}
