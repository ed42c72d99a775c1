import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The progress of deleting a download (request.title holds its global key): a spinner with
// "Deleting..." until the download holder reports progress, then the item's title with the
// count deleted so far (and the same line in English under another language), a bar, the
// percentage and the step under way. A press outside or the back key does not close it; the
// deletion does.
Popup {
    id: dialog
    objectName: "deletionProgressDialog"
    required property DialogRequest request
    property var progress: ItemDownloads.deletionProgress(request.title)
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: 320
    padding: 24
    background: Rectangle { color: Theme.colorScheme.surface; radius: 16 }
    Connections {
        target: dialog.request
        function onFinished() { dialog.close() }
    }
    Connections {
        target: ItemDownloads
        function onChanged() { dialog.progress = ItemDownloads.deletionProgress(dialog.request.title) }
    }
    contentItem: Column {
        spacing: 12
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: dialog.visible
            width: 48
            height: 48
        }
        Text {
            textFormat: Text.PlainText
            objectName: "deletingText"
            visible: !dialog.progress.total
            anchors.horizontalCenter: parent.horizontalCenter
            text: Translations.t.downloads.deleting
            color: MonoTokens.text
            font.pixelSize: 15
        }
        Column {
            visible: !!dialog.progress.total
            width: parent.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "deletionTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.progress.text || ""
                color: MonoTokens.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "deletionEnglishTitle"
                visible: text.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.progress.englishText || ""
                color: MonoTokens.textMuted
                font.pixelSize: 13
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            MediaProgressBar {
                objectName: "deletionBar"
                width: parent.width
                viewOffset: dialog.progress.fraction || 0
                duration: 1
            }
            Text {
                textFormat: Text.PlainText
                objectName: "deletionPercent"
                anchors.horizontalCenter: parent.horizontalCenter
                text: (dialog.progress.percent || 0) + "%"
                color: MonoTokens.textMuted
                font.pixelSize: 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "deletionOperation"
                visible: text.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.progress.operation || ""
                color: MonoTokens.text
                opacity: 0.7
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
