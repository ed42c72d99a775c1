import QtQuick
import Orbel

// One row of the settings cards: a leading icon, the title and a second line (at most two
// lines), and at its end a chevron (a tap row), a switch (a switch row) or a given view. Select
// (at its key-down) or a click runs onTap; a switch row then gets the new value.
Item {
    id: tile

    property int glyph: 0
    property string title: ""
    property string subtitle: ""
    property bool isSwitch: false
    property bool checked: false
    property bool showChevron: !isSwitch && trailing === null
    property Component trailing: null
    property bool muted: false
    property FocusNode focusNode: null
    property var onTap: null

    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode

    implicitWidth: 480
    implicitHeight: Math.max(64, texts.implicitHeight + 24)
    activeFocusOnTab: true

    onFocusNodeChanged: if (focusNode) focusNode.item = tile
    Component.onCompleted: if (focusNode) focusNode.item = tile

    function activate() {
        if (typeof tile.onTap === "function")
            tile.onTap(tile.isSwitch ? !tile.checked : undefined)
    }

    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
            tile.activate()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: MonoTokens.radiusMd
        color: tile.keyboardFocused ? Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                              Theme.colorScheme.onSurface.b, 0.10)
             : mouse.containsMouse ? Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                             Theme.colorScheme.onSurface.b, 0.05) : "transparent"
        border.width: FocusTheme.borderWidth
        border.color: tile.keyboardFocused ? FocusTheme.focusBorderColor : "transparent"
        Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration } }
    }

    AppIcon {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: tile.glyph
        size: 22
        color: tile.muted ? MonoTokens.textMuted : MonoTokens.text
    }

    Column {
        id: texts
        anchors.left: lead.visible ? lead.right : parent.left
        anchors.leftMargin: 16
        anchors.right: end.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            objectName: "tileTitle"
            width: parent.width
            text: tile.title
            color: tile.muted ? MonoTokens.textMuted : MonoTokens.text
            font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tileSubtitle"
            width: parent.width
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            color: MonoTokens.textMuted
            font.pixelSize: Theme.textTheme.bodyMedium.pixelSize
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Row {
        id: end
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: tile.trailing
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.showChevron
            icon: 0xE5CC
            size: 22
            color: MonoTokens.textMuted
            mirrorInRtl: true
        }
        Rectangle {
            objectName: "switchTrack"
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.isSwitch
            width: visible ? 44 : 0
            height: 24
            radius: 12
            color: tile.checked ? Theme.colorScheme.primary : "transparent"
            border.width: 2
            border.color: tile.checked ? Theme.colorScheme.primary : MonoTokens.textMuted
            Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration } }
            Rectangle {
                width: tile.checked ? 16 : 12
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: tile.checked ? parent.width - width - 4 : 6
                color: tile.checked ? Theme.colorScheme.onPrimary : MonoTokens.textMuted
                Behavior on x { NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: { tile.forceActiveFocus(); tile.activate() }
    }
}
