import QtQuick
import Orbel

// The header row of a bottom sheet: a leading part (the caller's view, else a back button when
// onBack is given, else an icon), the title, an optional action and a close button. The close
// button closes `sheet` (a Popup) and takes `closeFocusNode` as its node.
Item {
    id: header

    property string title: ""
    property Component leading: null
    property Component action: null
    property int icon: 0
    property color iconColor: Theme.colorScheme.onSurface
    property var onBack: null
    property color titleColor: Theme.colorScheme.onSurface
    property bool showBorder: false
    property FocusNode closeFocusNode: null
    property var sheet: null

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 32

    Row {
        id: row
        x: 16
        y: 16
        width: header.width - 32
        spacing: 0

        // The header's parts are open to the sheet's directional moves (a Loader is a focus
        // scope that would otherwise keep a move from its button to itself).
        Loader {
            id: leadingPart
            property bool focusRegionOpen: true
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: header.leading ? header.leading
                           : typeof header.onBack === "function" ? backButton
                           : header.icon !== 0 ? iconView : null
        }
        Item { width: leadingPart.item ? 8 : 0; height: 1 }

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - leadingPart.width - (leadingPart.item ? 8 : 0) - actionPart.width - close.width
            text: header.title
            color: header.titleColor
            font.pixelSize: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
        }

        Loader {
            id: actionPart
            property bool focusRegionOpen: true
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: header.action
        }

        SheetIconButton {
            id: close
            objectName: "sheetCloseButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: 0xE5CD
            glyphColor: header.iconColor
            focusNode: header.closeFocusNode
            onActivated: function() { if (header.sheet) header.sheet.close() }
        }
    }

    Component {
        id: backButton
        SheetIconButton {
            objectName: "sheetBackButton"
            glyph: 0xE5C4
            glyphColor: header.iconColor
            mirrorInRtl: true
            onActivated: function() { header.onBack() }
        }
    }

    Component {
        id: iconView
        AppIcon { icon: header.icon; size: 24; color: header.iconColor }
    }

    Rectangle {
        visible: header.showBorder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.theme.divider.color
    }
}
