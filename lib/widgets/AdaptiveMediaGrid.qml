import QtQuick
import Orbel

// Items as a list or a grid by the view-mode setting, re-laid when the view mode or the density
// changes. Grid cells are at most GridSizeCalculator's largest card width for the window and
// density, as many equal columns as the width needs, 20 : 33, without spacing; a margin of 8
// all round. Delegates are made only for what scrolls into view; each reads its record with
// gridItemContext(index) ({isFirstColumn, onNavigateLeft}).
Item {
    id: adaptive

    property var model: null
    // The item view; it gets the model's roles and `index`.
    property Component delegate: null
    // Moves the focus to the side rail (Left on a first-column item); nothing when unset.
    property var onNavigateLeft: null

    readonly property bool listMode: SettingsProvider.viewMode === "list"
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property real maxCardWidth: GridSizeCalculator.maxCrossAxisExtent(windowWidth, SettingsProvider.libraryDensity)
    readonly property real availableWidth: Math.max(0, width - 16)
    readonly property int columns: listMode ? 1 : Math.max(1, GridSizeCalculator.columnCount(availableWidth, maxCardWidth))
    readonly property real cellWidth: availableWidth / columns
    readonly property real cellHeight: cellWidth / 0.6060606060606061
    readonly property Item view: loader.item

    function gridItemContext(index) {
        return {
            isFirstColumn: listMode || index % columns === 0,
            onNavigateLeft: function() { if (typeof adaptive.onNavigateLeft === "function") adaptive.onNavigateLeft() }
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        anchors.margins: 8
        sourceComponent: adaptive.listMode ? listView : gridView
    }

    Component {
        id: gridView
        GridView {
            objectName: "adaptiveGrid"
            model: adaptive.model
            cellWidth: adaptive.cellWidth
            cellHeight: adaptive.cellHeight
            delegate: adaptive.delegate
            // Cards that scroll out are given the items that scroll in (rebinding a card costs
            // far less than making one, and leaves no freed objects behind); two rows ahead are
            // made in idle time between frames, so a frame never waits for a whole row.
            reuseItems: true
            cacheBuffer: Math.round(adaptive.cellHeight * 2)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
        }
    }

    Component {
        id: listView
        ListView {
            objectName: "adaptiveList"
            model: adaptive.model
            delegate: adaptive.delegate
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
        }
    }
}
