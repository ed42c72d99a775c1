import QtQuick
import Orbel

// Items as a list or a grid by the view-mode setting, re-laid when the view mode or the density
// changes. Grid cells are at most GridSizeCalculator's largest card width for the window and
// density, as many equal columns as the width needs, 20 : 33, without spacing; a margin of 8
// all round. Delegates are made only for what scrolls into view; each reads its item through
// `model` (its place in the model is `model.itemIndex`) and its record with
// gridItemContext(index) ({isFirstColumn, onNavigateLeft}).
//
// The grid is a list of rows: a list gives the rows that scroll out to the rows that scroll in,
// and their cards are given the new items instead of being made again (a GridView of this Qt
// makes and destroys every cell it scrolls past). Users reach the items through the grid's own
// count, currentIndex, itemAtIndex and positionViewAtIndex, in both modes.
Item {
    id: adaptive

    property var model: null
    // The item view; it gets the model's roles.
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
    // The scrolling view (a list of rows in grid mode, of items in list mode).
    readonly property Item view: loader.item
    readonly property int count: model && model.count !== undefined ? model.count : 0
    // The item the keys move from; its card holds the focus within the grid.
    property int currentIndex: 0

    function gridItemContext(index) {
        return {
            isFirstColumn: listMode || index % columns === 0,
            onNavigateLeft: function() { if (typeof adaptive.onNavigateLeft === "function") adaptive.onNavigateLeft() }
        }
    }

    // The view of item `index` when it is made (in or near the view), else null.
    function itemAtIndex(index) {
        const v = loader.item
        if (!v || index < 0 || index >= count)
            return null
        if (listMode)
            return v.itemAtIndex(index)
        const row = v.itemAtIndex(Math.floor(index / columns))
        return row ? row.cellAt(index % columns) : null
    }
    // Scrolls item `index` into view as ListView/GridView.positionViewAtIndex does (same modes).
    function positionViewAtIndex(index, mode) {
        const v = loader.item
        if (!v || index < 0 || index >= count)
            return
        v.positionViewAtIndex(listMode ? index : Math.floor(index / columns), mode)
        showCurrent()
    }

    // The current item's card takes the focus within its row, and its row within the list.
    function showCurrent() {
        const v = loader.item
        if (!v || count === 0)
            return
        v.currentIndex = listMode ? currentIndex : Math.floor(currentIndex / columns)
        const item = itemAtIndex(currentIndex)
        if (item && !item.focus)
            item.focus = true
    }
    onCurrentIndexChanged: showCurrent()
    onCountChanged: if (currentIndex >= count) currentIndex = Math.max(0, count - 1)

    // The arrows move between items as a GridView's do: Up and Down a row, Left and Right one
    // item (to the row before or after at a row's ends); at the edges the key goes on.
    function moveByKey(key) {
        const i = currentIndex
        let next = -1
        if (key === Qt.Key_Up && i >= columns) next = i - columns
        else if (key === Qt.Key_Down && i + columns < count) next = i + columns
        else if (key === Qt.Key_Down && Math.floor(i / columns) < Math.floor((count - 1) / columns)) next = count - 1
        else if (key === Qt.Key_Left && i > 0) next = i - 1
        else if (key === Qt.Key_Right && i + 1 < count) next = i + 1
        if (next < 0)
            return false
        currentIndex = next
        positionViewAtIndex(next, ListView.Contain)
        const item = itemAtIndex(next)
        if (item)
            item.forceActiveFocus()
        return true
    }

    Loader {
        id: loader
        anchors.fill: parent
        anchors.margins: 8
        sourceComponent: adaptive.listMode ? listView : gridView
        onLoaded: adaptive.showCurrent()
    }

    Component {
        id: gridView
        ListView {
            id: rows
            objectName: "adaptiveGrid"
            // No rows before the grid has its size: rows of no height would all be made to fill
            // the view, every card of the model at once.
            model: adaptive.model && adaptive.cellHeight > 0 ? Math.ceil(adaptive.count / adaptive.columns) : 0
            // Rows that scroll out are given to the rows that scroll in; two rows ahead are made
            // in idle time between frames, so a frame never waits for a whole row.
            reuseItems: true
            cacheBuffer: Math.round(adaptive.cellHeight * 2)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            keyNavigationEnabled: false
            Keys.onPressed: (event) => { if (adaptive.moveByKey(event.key)) event.accepted = true }
            onCountChanged: adaptive.showCurrent()

            delegate: GridRow {
                width: adaptive.cellWidth * adaptive.columns
                height: adaptive.cellHeight
                source: adaptive.model
                columns: adaptive.columns
                cellDelegate: adaptive.delegate
                currentIndex: adaptive.currentIndex
                // A card focused another way (pointer, its own keys) becomes the current item.
                onCellFocused: (itemIndex) => adaptive.currentIndex = itemIndex
            }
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
            onCurrentIndexChanged: adaptive.currentIndex = currentIndex
        }
    }
}
