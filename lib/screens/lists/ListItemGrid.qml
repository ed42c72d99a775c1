import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The scrolling body of a list page shown as a grid: the page header (app bar and state) above
// the items' cards. Cards are as wide as the density allows, as many columns as fit, made only
// when they scroll into view; arrows move between cards, up from the first row goes to the app
// bar and back goes to the app bar too.
GridView {
    id: grid
    objectName: "itemGrid"

    property var controller: null
    property Component subtitle: null
    // Reload the whole list after a card's menu changed it (null: never).
    property var onListRefresh: null
    // The collection the cards belong to: their menu offers removal from it.
    property string collectionId: ""

    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property real maxCardWidth: GridSizeCalculator.maxCrossAxisExtent(windowWidth, SettingsProvider.libraryDensity)
    readonly property int columns: Math.max(1, GridSizeCalculator.columnCount(Math.max(0, width - 16), maxCardWidth))

    function focusItem(index) {
        if (index < 0 || index >= count)
            return
        currentIndex = index
        positionViewAtIndex(index, GridView.Contain)
        if (currentItem)
            currentItem.forceActiveFocus()
    }
    // Arrow moves between cards; up from the first row and left from the first column are left
    // to the card's callbacks.
    function moveFrom(index, key) {
        if (key === Qt.Key_Up) {
            if (index < columns) return false
            focusItem(index - columns)
        } else if (key === Qt.Key_Down) {
            if (index + columns < count) focusItem(index + columns)
            else if (Math.floor(index / columns) < Math.floor((count - 1) / columns)) focusItem(count - 1)
        } else if (key === Qt.Key_Left) {
            if (index % columns === 0) return false
            focusItem(index - 1)
        } else if (key === Qt.Key_Right) {
            if ((index + 1) % columns === 0 || index + 1 >= count) return false
            focusItem(index + 1)
        }
        return true
    }
    function focusButton(index) { if (headerItem) headerItem.focusButton(index) }
    function scrollToTop() {
        toTop.to = originY
        toTop.restart()
    }
    NumberAnimation { id: toTop; target: grid; property: "contentY"; duration: 200; easing.type: Easing.OutCubic }

    model: controller && controller.hasItems ? controller.model : null
    cellWidth: Math.floor(Math.max(1, width - 16) / columns)
    cellHeight: cellWidth / 0.6060606060606061
    leftMargin: 8
    rightMargin: 8
    bottomMargin: 8
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    header: ListPageHeader {
        width: grid.width - 16
        x: 0
        controller: grid.controller
        viewHeight: grid.height
        subtitle: grid.subtitle
    }

    delegate: ListMediaCell {
        id: cell
        card: model.card
        index: model.index
        objectName: "gridItem_" + index
        width: grid.cellWidth
        height: grid.cellHeight
        focus: GridView.isCurrentItem
        autoScroll: false
        onOpen: function() {
            MediaNavigation.open(grid, grid.model, cell.index, false, function(key) {
                if (grid.controller) grid.controller.refreshItem(key)
            }).then(function(result) {
                if (result === "listRefreshNeeded" && typeof grid.onListRefresh === "function") grid.onListRefresh()
            })
        }
        onMenu: function() { menu.showForModel(grid.model, cell.index, cell, InputModeTracker.isKeyboardMode) }
        onFocusChange: function(focused) {
            if (focused) {
                grid.currentIndex = cell.index
                grid.positionViewAtIndex(cell.index, GridView.Contain)
            }
            grid.controller.trackGridItemFocus(cell.index, focused)
        }
        onNavigateUp: cell.index < grid.columns ? function() { grid.controller.navigateToAppBar() } : null
        onBack: function() { grid.controller.handleBackFromContent() }
        onArrow: function(key) { return grid.moveFrom(cell.index, key) }
    }

    MediaContextMenu {
        id: menu
        collectionId: grid.collectionId
        onRefreshRequested: (key) => { if (grid.controller) grid.controller.refreshItem(key) }
        onListRefreshRequested: if (typeof grid.onListRefresh === "function") grid.onListRefresh()
    }

    Connections {
        target: grid.controller
        function onFocusAppBarButtonRequested(index) { grid.focusButton(index) }
        function onFocusGridItemRequested(index) { grid.focusItem(index) }
        function onScrollToTopRequested() { grid.scrollToTop() }
    }
}
