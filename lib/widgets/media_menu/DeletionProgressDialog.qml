import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The progress of deleting a download (request.title holds its global key): "Deleting..."
// until the download holder reports progress, then the item's title, the count deleted so far
// and a bar. A press outside or the back key does not close it; the deletion does.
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
        spacing: 20
        Row {
            visible: !dialog.progress.total
            spacing: 20
            BusyIndicator { running: parent.visible; width: 32; height: 32 }
            Text {
                textFormat: Text.PlainText
                objectName: "deletingText"
                anchors.verticalCenter: parent.verticalCenter
                text: Translations.t.downloads.deleting
                color: MonoTokens.text
                font.pixelSize: 15
            }
        }
        Column {
            visible: !!dialog.progress.total
            width: parent.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "deletionTitle"
                width: parent.width
                text: Translations.t.downloads.deletingWithProgress({title: dialog.progress.title || "",
                                                                     current: dialog.progress.current || 0,
                                                                     total: dialog.progress.total || 0})
                color: MonoTokens.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            ProgressBar {
                width: parent.width
                value: dialog.progress.total ? dialog.progress.current / dialog.progress.total : 0
            }
            Text {
                textFormat: Text.PlainText
                text: Math.round(dialog.progress.total ? 100 * dialog.progress.current / dialog.progress.total : 0) + "%"
                color: MonoTokens.textMuted
                font.pixelSize: 12
            }
        }
    }
}
