import QtQuick
import Orbel

// The items of one collection as a grid, with play, shuffle and delete in the app bar. Back in
// the grid goes to the app bar; back on the app bar closes the page.
FocusScope {
    id: page
    objectName: "collectionDetailScreen"

    // The collection (set by the route).
    property var item: null
    readonly property alias controller: ctl

    CollectionDetailScreenState {
        id: ctl
        view: page
        collection: page.item
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ListItemGrid {
        id: grid
        anchors.fill: parent
        focus: true
        controller: ctl
        collectionId: ctl.collectionId
        onListRefresh: function() { ctl.reload() }
    }

    Keys.onPressed: (event) => { if (BackKeys.isBackKey(event.key)) event.accepted = true }
    Keys.onReleased: (event) => {
        if (BackKeys.isBackKey(event.key)) {
            event.accepted = true
            ctl.onPopRequested()
        }
    }

    Component.onCompleted: {
        ctl.reload()
        Qt.callLater(() => grid.focusButton(0))
    }
}
