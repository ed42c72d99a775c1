import QtQuick
import QtQuick.Layouts
import Orbel

// The player's top bar: the back button, then the show (or item) title and, below it, the
// season and episode with the episode's title and running time. Trailing controls go in
// `trailing` (the touch layout puts its track buttons there).
RowLayout {
    id: header

    property string title: ""
    property string subtitle: ""
    property var onBack: null
    default property alias trailing: trailingRow.data

    spacing: 16

    AppBarBackButton {
        objectName: "playerBackButton"
        style: "video"
        semanticLabel: Translations.t.videoControls.backButton
        onPressed: function() { if (typeof header.onBack === "function") header.onBack() }
    }

    Column {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        Text {
            textFormat: Text.PlainText
            objectName: "headerTitle"
            width: parent.width
            text: header.title
            color: "white"
            font.pixelSize: 16
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            objectName: "headerSubtitle"
            width: parent.width
            visible: text.length > 0
            text: header.subtitle
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        id: trailingRow
        Layout.alignment: Qt.AlignVCenter
    }
}
