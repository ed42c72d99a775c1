import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The play-queue launcher's wait: a modal spinner that a press outside does not close. The
// launcher finishes the request to take it away.
Popup {
    id: dialog

    required property DialogRequest request

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 24
    background: Item {}

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    contentItem: ProgressRing {
        objectName: "playQueueSpinner"
        size: 48
        color: "white"
    }

    Connections {
        target: dialog.request
        function onFinished() { dialog.close() }
    }
}
