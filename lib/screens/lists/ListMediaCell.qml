import QtQuick
import Orbel

// One card of a list page's grid or of the search results: the media card inside a focus stop.
// Select opens the item, a held select or the menu key asks for its menu; up and left go to the
// callbacks when the owner sets them (first row, first column), else the grid moves.
FocusableWrapper {
    id: cell

    property var card: ({})
    property int index: 0
    property var onOpen: null
    property var onMenu: null
    // Moves within the grid: function(key) -> handled. Unhandled up and left go to
    // onNavigateUp / onNavigateLeft.
    property var onArrow: null

    semanticLabel: card.semanticLabel || ""
    enableLongPress: true
    onSelect: function() { if (typeof cell.onOpen === "function") cell.onOpen() }
    onLongPress: function() { if (typeof cell.onMenu === "function") cell.onMenu() }
    onKeyEvent: function(event, released) {
        if (!released && BackKeys.isContextMenuKey(event.key)) {
            if (typeof cell.onMenu === "function") cell.onMenu()
            return true
        }
        if (!released && typeof cell.onArrow === "function"
                && (event.key === Qt.Key_Up || event.key === Qt.Key_Down || event.key === Qt.Key_Left || event.key === Qt.Key_Right))
            return cell.onArrow(event.key) === true
        return false
    }

    MediaCard {
        objectName: "mediaCard"
        anchors.fill: parent
        anchors.margins: 4
        card: cell.card
        onActivated: if (typeof cell.onOpen === "function") cell.onOpen()
        onContextMenuRequested: if (typeof cell.onMenu === "function") cell.onMenu()
    }
}
