import QtQuick
import Orbel

// A list row of sheets and menus with a caller-owned focus node: optional leading and
// trailing views (components), a title and a subtitle; select (at its key-down) or a click
// runs onTap.
Item {
    id: tile

    property string title: ""
    property string subtitle: ""
    property Component leading: null
    property Component trailing: null
    property var onTap: null
    property bool selected: false
    property FocusNode focusNode: null
    property color hoverColor: Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                       Theme.colorScheme.onSurface.b, 0.08)

    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
    readonly property color contentColor: selected ? Theme.colorScheme.primary : Theme.colorScheme.onSurface

    implicitHeight: subtitle.length > 0 ? 72 : 56
    implicitWidth: 320
    activeFocusOnTab: true

    onFocusNodeChanged: if (focusNode) focusNode.item = tile
    Component.onCompleted: if (focusNode) focusNode.item = tile

    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
            if (typeof tile.onTap === "function")
                tile.onTap()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tile.keyboardFocused ? Qt.rgba(tile.contentColor.r, tile.contentColor.g, tile.contentColor.b, 0.12)
             : mouse.containsMouse ? tile.hoverColor : "transparent"
        border.width: FocusTheme.borderWidth
        border.color: tile.keyboardFocused ? FocusTheme.focusBorderColor : "transparent"
        Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration } }
    }

    Loader {
        id: leadingView
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: tile.leading
    }

    Column {
        anchors.left: leadingView.item ? leadingView.right : parent.left
        anchors.leftMargin: 16
        anchors.right: trailingView.item ? trailingView.left : parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: tile.title
            color: tile.contentColor
            font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            color: MonoTokens.textMuted
            font.pixelSize: Theme.textTheme.bodyMedium.pixelSize
            elide: Text.ElideRight
        }
    }

    Loader {
        id: trailingView
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: tile.trailing
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof tile.onTap === "function") tile.onTap()
    }
}
