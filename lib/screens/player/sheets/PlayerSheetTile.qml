import QtQuick
import Orbel

// A row of a player sheet: optional leading glyph, title and second line, a value or a check
// at the end. Selected rows are blue with a blue check; highlighted glyphs and values amber.
FocusableWrapper {
    id: tile

    property string title: ""
    property string subtitle: ""
    property int leadingIcon: 0
    property bool outlinedIcon: false
    property bool highlighted: false
    property bool selected: false
    property color selectedColor: "#42A5F5"
    property string value: ""
    property bool allowValueOverflow: false
    property bool chevron: false
    property bool showSwitch: false
    property bool switchOn: false
    property var onTap: null
    property Component leading: null

    readonly property color amber: "#FFC107"
    readonly property color muted: Qt.rgba(1, 1, 1, 0.6)

    width: parent ? parent.width : 320
    height: subtitle.length > 0 ? 64 : 52
    onSelect: function() { if (typeof tile.onTap === "function") tile.onTap() }
    semanticLabel: title
    // The focused row scrolls into view. In a list it is also the list's current one, so the
    // list's own arrow keys move on from it (a reopened sheet would otherwise step on from the
    // row chosen last time).
    onActiveFocusChanged: {
        if (!activeFocus)
            return
        const list = ListView.view
        if (list) {
            const row = list.indexAt(x + 1, y + 1)
            if (row >= 0)
                list.currentIndex = row
        }
        for (let p = parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.flickableDirection === undefined)
                continue
            const top = tile.mapToItem(p.contentItem, 0, 0).y
            if (top < p.contentY)
                p.contentY = top
            else if (top + tile.height > p.contentY + p.height)
                p.contentY = top + tile.height - p.height
            return
        }
    }

    // The sheets are dark in both themes: their own light focus ring.
    Rectangle {
        objectName: "tileFocus"
        anchors.fill: parent
        radius: 8
        color: tile.keyboardFocused ? Qt.rgba(1, 1, 1, 0.10) : mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        border.width: tile.keyboardFocused ? 2 : 0
        border.color: "#FFFFFF"
    }

    Loader {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: tile.leading ? tile.leading : tile.leadingIcon !== 0 ? iconView : null
    }
    Component {
        id: iconView
        AppIcon {
            icon: tile.leadingIcon
            size: 22
            fill: tile.outlinedIcon ? 0 : 1
            color: tile.highlighted ? tile.amber : tile.muted
        }
    }

    Column {
        anchors.left: lead.item ? lead.right : parent.left
        anchors.leftMargin: 16
        anchors.right: trailingRow.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: tile.title
            color: tile.selected ? tile.selectedColor : "#FFFFFF"
            font.pixelSize: 15
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            color: tile.muted
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.value.length > 0
            text: tile.value
            width: tile.allowValueOverflow ? Math.min(implicitWidth, tile.width * 0.4) : implicitWidth
            elide: Text.ElideRight
            color: tile.highlighted ? tile.amber : tile.muted
            font.pixelSize: 14
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.chevron
            icon: 0xE5CC
            size: 20
            mirrorInRtl: true
            color: tile.highlighted ? tile.amber : tile.muted
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.selected
            icon: 0xE5CA
            size: 20
            color: tile.selectedColor
        }
        Rectangle {
            objectName: "switchTrack"
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.showSwitch
            width: 44
            height: 24
            radius: 12
            color: tile.switchOn ? Qt.rgba(1, 0.76, 0.03, 0.5) : "transparent"
            border.width: 2
            border.color: tile.switchOn ? tile.amber : tile.muted
            Rectangle {
                width: tile.switchOn ? 16 : 12
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: tile.switchOn ? parent.width - width - 4 : 6
                color: tile.switchOn ? tile.amber : tile.muted
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (typeof tile.onTap === "function") tile.onTap()
    }
}
