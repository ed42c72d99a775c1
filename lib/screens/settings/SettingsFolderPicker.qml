import QtQuick
import QtQuick.Dialogs
import Orbel

// The platform's folder picker for the download folder: answers the chosen folder's path, or
// nothing when the user cancels.
Item {
    id: picker

    required property DialogRequest request
    signal closed()

    function open() { folders.open() }

    FolderDialog {
        id: folders
        title: picker.request.title
        onAccepted: { picker.request.finish(decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, ""))); picker.closed() }
        onRejected: { picker.request.finish(null); picker.closed() }
    }
}
