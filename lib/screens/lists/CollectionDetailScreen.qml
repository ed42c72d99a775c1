import QtQuick
import Orbel

// The items of one collection as a grid, with play, shuffle and delete in the app bar. Back in
// the grid goes to the app bar; back on the app bar closes the page.
FocusScope {
    id: page
    objectName: "collectionDetailScreen"

    // The collection (set by the route).
    property var item: null
    readonly property alias controller: state

    CollectionDetailScreenState {
        id: state
        view: page
        collection: page.item
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ListItemGrid {
        id: grid
        anchors.fill: parent
        focus: true
        controller: state
        onListRefresh: function() { state.reload() }
    }

    Keys.onPressed: (event) => { if (BackKeys.isBackKey(event.key)) event.accepted = true }
    Keys.onReleased: (event) => {
        if (BackKeys.isBackKey(event.key)) {
            event.accepted = true
            state.onPopRequested()
        }
    }

    Component.onCompleted: {
        state.reload()
        Qt.callLater(() => grid.focusButton(0))
    }
}
