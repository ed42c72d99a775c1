import QtQuick
import Orbel

// One entry of the side rail: a glyph and a label, laid out at a fixed width so nothing reflows
// while the rail's width changes (a collapsed rail shows only the glyph column). Select runs
// onTap, arrow right onNavigateRight; other keys go on (up and down move between entries).
FocusScope {
    id: item

    property int icon: 0
    property string label: ""
    property string subLabel: ""
    property bool isSelected: false
    // The selected entry's fill; the Libraries header leaves it to the selected library.
    property bool showsSelection: isSelected
    property bool isCollapsed: false
    property bool skipLabelFade: false
    property real borderRadius: 12
    property real iconSize: 22
    property real labelSize: 14
    property var onTap: null
    property var onNavigateRight: null
    // The rail's focus memory key and the node it keeps for it.
    property string memoryKey: ""
    property FocusNode focusNode: null

    // Focus shows only while the user steers with keys, and as a ring alone, so it never looks
    // like the selection (a fill).
    readonly property bool isFocused: activeFocus && InputModeTracker.isKeyboardMode
    width: 196
    height: row.implicitHeight + 24
    activeFocusOnTab: true

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // The node this entry stands for now; one given up is let go of.
    property FocusNode attachedNode: null
    function attachNode() {
        if (attachedNode && attachedNode !== focusNode && attachedNode.item === item)
            attachedNode.item = null
        if (focusNode)
            focusNode.item = item
        attachedNode = focusNode
    }
    onFocusNodeChanged: attachNode()
    Component.onCompleted: attachNode()
    onActiveFocusChanged: if (activeFocus) FocusUtils.scrollIntoView(item, true)

    Rectangle {
        anchors.fill: parent
        radius: item.borderRadius
        color: item.showsSelection && item.isFocused ? item.withAlpha(MonoTokens.text, 0.15)
             : item.showsSelection ? item.withAlpha(MonoTokens.text, 0.1)
             : hover.hovered ? item.withAlpha(MonoTokens.text, 0.05) : "transparent"
        border.width: FocusTheme.borderWidth
        border.color: item.isFocused ? FocusTheme.focusBorderColor : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: FocusTheme.animationDuration } }
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 17
        anchors.verticalCenter: parent.verticalCenter
        spacing: 11

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: item.icon
            size: item.iconSize
            color: item.isSelected ? MonoTokens.text : MonoTokens.textMuted
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: 196 - 17 * 2 - item.iconSize - 11
            opacity: item.skipLabelFade || !item.isCollapsed ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: item.label
                color: item.isSelected ? MonoTokens.text : MonoTokens.textMuted
                font.pixelSize: item.labelSize
                font.weight: item.isSelected ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: item.subLabel.length > 0
                text: item.subLabel
                color: item.withAlpha(MonoTokens.textMuted, 0.4)
                font.pixelSize: 9
                elide: Text.ElideRight
            }
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: if (typeof item.onTap === "function") item.onTap() }

    Keys.onPressed: (event) => {
        if (event.isAutoRepeat) return
        if (BackKeys.isSelectKey(event.key)) {
            if (typeof item.onTap === "function") item.onTap()
            event.accepted = true
        } else if (event.key === Qt.Key_Right) {
            if (typeof item.onNavigateRight === "function") item.onNavigateRight()
            event.accepted = true
        }
    }
}
