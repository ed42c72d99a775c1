import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A centred spinner over the page while something loads; only its opener closes it (by
// finishing the request).
Popup {
    id: dialog
    required property DialogRequest request
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 24
    background: Rectangle { color: Theme.colorScheme.surface; radius: 16 }
    contentItem: BusyIndicator { running: true }
    Connections {
        target: dialog.request
        function onFinished() { dialog.close() }
    }
}
