import QtQuick
import Orbel

// A long text cut to maxLines with a "···" badge at the end of the last line; a tap shows it
// whole and a second tap cuts it again. A text that fits is shown plainly and ignores taps.
// Measured again at every width, so a resize can add or drop the badge.
Item {
    id: collapsible

    property string text: ""
    property int maxLines: 4
    property font font: Qt.font({ pixelSize: Theme.textTheme.bodyMedium.pixelSize })
    property color color: MonoTokens.text
    property bool compact: false
    property bool expanded: false

    readonly property var measured: CollapsibleTextLayout.measure(text, font, width, maxLines)
    readonly property bool exceeded: measured.exceeded
    readonly property color badgeText: Theme.colorScheme.onSurface
    readonly property color badgeFill: Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                              Theme.colorScheme.onSurface.b, 0.12)

    implicitHeight: shown.implicitHeight

    Text {
        id: shown
        objectName: "collapsibleText"
        width: parent.width
        font: collapsible.font
        color: collapsible.color
        wrapMode: Text.Wrap
        // Plain in both forms: the cut is measured on the text as it is shown (styled text would
        // fold runs of spaces and line breaks, and the lines would wrap elsewhere than measured).
        textFormat: Text.PlainText
        text: !collapsible.exceeded || collapsible.expanded ? collapsible.text : collapsible.measured.text
        // The badge sits inline behind the cut text, 6 pixels away.
        rightPadding: 0
    }

    // The badge, placed after the last glyph of the cut text.
    Rectangle {
        id: badge
        objectName: "collapsibleBadge"
        visible: collapsible.exceeded && !collapsible.expanded
        x: Math.min(collapsible.width - width, lastLine.lastX + 6)
        y: collapsible.compact ? shown.height - lastLine.lineHeight + lastLine.baselineShift : shown.height - lastLine.lineHeight + (lastLine.lineHeight - height) / 2
        width: dots.implicitWidth + (collapsible.compact ? 12 : 16)
        height: dots.implicitHeight + (collapsible.compact ? 0 : 4)
        radius: collapsible.compact ? 8 : 10
        color: collapsible.badgeFill
        Text {
            textFormat: Text.PlainText
            id: dots
            anchors.centerIn: parent
            text: "···"
            font.pixelSize: collapsible.compact ? 10 : 12
            font.letterSpacing: collapsible.compact ? 1.5 : 2
            font.weight: Font.Bold
            color: collapsible.badgeText
        }
    }

    // Where the last shown line ends.
    QtObject {
        id: lastLine
        property real lastX: collapsible.measured.lastLineWidth || 0
        property real lineHeight: shown.lineCount > 0 ? shown.height / shown.lineCount : 0
        property real baselineShift: Math.max(0, lineHeight - badge.height - 2)
    }

    MouseArea {
        anchors.fill: parent
        enabled: collapsible.exceeded
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: collapsible.expanded = !collapsible.expanded
    }
}
