import QtQuick
import Orbel

// A card of a settings page: an optional bold heading, then its rows one under another.
Rectangle {
    id: card

    property string heading: ""
    default property alias rows: column.data

    implicitHeight: column.implicitHeight + (heading.length > 0 ? headingText.implicitHeight + 12 : 0) + 16
    radius: MonoTokens.radiusLg
    color: Theme.colorScheme.surface
    border.width: 1
    border.color: MonoTokens.border

    Text {
        textFormat: Text.PlainText
        id: headingText
        visible: card.heading.length > 0
        x: 20
        y: 16
        width: card.width - 40
        text: card.heading
        color: MonoTokens.text
        font.pixelSize: Theme.textTheme.titleMedium.pixelSize
        font.weight: Font.Bold
        elide: Text.ElideRight
    }

    Column {
        id: column
        x: 4
        y: card.heading.length > 0 ? headingText.y + headingText.implicitHeight + 4 : 8
        width: card.width - 8
    }
}
