import QtQuick
import Orbel

// One row of a grid built as a list of rows (the list's delegate): the cards of `columns` items
// of `source` from the row's first item, side by side. A list with reuseItems gives the rows
// that scroll out to the rows that scroll in; the row's cards are then given their new items
// (GridRowItems) instead of being made again. Each card reads its item through `model` (its
// place in the source is `model.itemIndex`).
FocusScope {
    id: row

    required property int index
    property var source: null
    property int columns: 1
    property Component cellDelegate: null
    // The item whose card holds the focus within its row (-1: none).
    property int currentIndex: -1

    // A card of this row took the active focus (pointer, its own keys).
    signal cellFocused(int itemIndex)

    function cellAt(column) { return cells.itemAt(column) }
    // The card of the current item takes the focus within the row, and no other card keeps it
    // (a row given to another place keeps no focus of the items it showed).
    function placeFocus() {
        for (let c = 0; c < cells.count; ++c) {
            const cell = cells.itemAt(c)
            if (cell) cell.focus = row.index * row.columns + c === row.currentIndex
        }
    }
    onIndexChanged: placeFocus()
    // A row kept for reuse is out of view and out of the drawing, but still visible to
    // whatever looks its cards up (by name, for accessibility): hidden until it is given a place.
    ListView.onPooled: row.visible = false
    ListView.onReused: row.visible = true
    onColumnsChanged: placeFocus()
    onCurrentIndexChanged: placeFocus()

    GridRowItems {
        id: items
        source: row.source
        first: row.index * row.columns
        count: row.columns
    }
    Row {
        Repeater {
            id: cells
            model: items
            delegate: row.cellDelegate
            onItemAdded: (column, cell) => {
                if (row.index * row.columns + column === row.currentIndex)
                    cell.focus = true
                cell.activeFocusChanged.connect(function() {
                    if (cell.activeFocus)
                        row.cellFocused(row.index * row.columns + column)
                })
            }
        }
    }
}
