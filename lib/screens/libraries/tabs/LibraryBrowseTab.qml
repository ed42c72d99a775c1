import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The Browse tab: a bar of chips (grouping, filters, sort) over the library's items as a grid
// or a list, pages loading as it scrolls, the alphabet bar along the right edge when the items
// are title-sorted and many, and the folder tree for the grouping "folders". Arrows move
// between cards; up from the first row goes to the chips, left from the first column to the
// side rail, right from the last column to the alphabet bar (from a list card, and from the
// last card of a short row, Right finds the bar as the nearest stop on that side); back goes to
// the tab bar. A letter jump scrolls the grid and leaves the focus where it was.
FocusScope {
    id: tab
    objectName: "libraryBrowseTab"

    property string libraryGlobalKey: ""
    property bool isActive: false
    property bool suppressAutoFocus: false
    property var onFocusTabBar: null
    property var onNavigateSidebar: null
    property var onDataLoaded: null
    readonly property alias controller: ctl

    readonly property bool listMode: SettingsProvider.viewMode === "list"
    readonly property bool folders: ctl.selectedGrouping === "folders"
    readonly property real chipsBarHeight: 60
    // Room between the chips bar and the first row for a focused card, which grows and wears
    // its ring outside its cell.
    readonly property real ringRoom: 12
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property var cell: GridSizeCalculator.delegate(windowWidth, SettingsProvider.libraryDensity, false, ctl.useWideCards)
    readonly property real gridWidth: Math.max(0, width - 8 - (ctl.showAlphaJumpBar ? 28 : 8))
    readonly property int columns: listMode ? 1 : Math.max(1, GridSizeCalculator.columnCount(gridWidth, cell.maxTileWidth))
    readonly property Item view: contentLoader.item
    // A grid cell; its height in whole pixels (as the controller counts rows): the grid is a list
    // of rows, which places rows far from those it has made by their whole-pixel average height.
    readonly property real cellWidth: gridWidth / columns
    readonly property real cellHeight: Math.round(cellWidth / cell.aspectRatio)
    // The items (blank ones included while the first page is on its way).
    readonly property int count: ctl.model.count
    // The grid's item the keys move from; its card holds the focus within the grid (the list
    // keeps its own currentIndex).
    property int currentIndex: 0
    onCountChanged: if (currentIndex >= count) currentIndex = Math.max(0, count - 1)

    LibraryBrowseTabState {
        id: ctl
        libraryGlobalKey: tab.libraryGlobalKey
        isActive: tab.isActive
        suppressAutoFocus: tab.suppressAutoFocus
        onDataLoaded: FocusUtils.afterNextFrame(tab, function() { if (typeof tab.onDataLoaded === "function") tab.onDataLoaded() })
        onFocusFirstItemRequested: FocusUtils.afterNextFrame(tab, function() { if (tab.isActive && !tab.suppressAutoFocus && !tab.activeFocus) tab.focusFirstItem() })
        onJumpedTo: (index, scroll, generation) => tab.landJump(index, scroll, generation)
    }
    onColumnsChanged: ctl.setGridLayout(gridWidth, columns, listMode, height)
    onGridWidthChanged: ctl.setGridLayout(gridWidth, columns, listMode, height)
    onListModeChanged: ctl.setGridLayout(gridWidth, columns, listMode, height)
    onHeightChanged: ctl.setGridLayout(gridWidth, columns, listMode, height)
    Component.onCompleted: ctl.setGridLayout(gridWidth, columns, listMode, height)

    function toTabBar() { if (typeof tab.onFocusTabBar === "function") tab.onFocusTabBar() }
    function toSidebar() { if (typeof tab.onNavigateSidebar === "function") tab.onNavigateSidebar() }
    function focusChipsBar() {
        if (folders) focusFirstItem()
        else groupingChip.forceActiveFocus()
    }
    function focusFirstItem() {
        if (folders) {
            if (folderLoader.item) folderLoader.item.focusFirst()
            return
        }
        if (ctl.itemCount > 0) focusIndex(0)
    }
    // Down from the chips: into the folder tree, or the grid's remembered card.
    function focusGrid() {
        if (folders) { focusFirstItem(); return }
        const target = ctl.gridEntryIndex()
        if (target >= 0) focusIndex(target)
    }
    // The grid is a list of rows: the view's place of an item is its row.
    function viewIndexOf(index) { return listMode ? index : Math.floor(index / columns) }
    // The card of item `index` when it is made (in or near the view), else null.
    function cardAt(index) {
        const v = tab.view
        if (!v || index < 0 || index >= count) return null
        const item = v.itemAtIndex(viewIndexOf(index))
        if (!item || listMode) return item
        return item.cellAt(index % columns)
    }
    // Item `index` becomes the one the keys move from (its card focused or not).
    function setCurrent(index) {
        const v = tab.view
        if (!v) return
        if (!listMode) tab.currentIndex = index
        v.currentIndex = viewIndexOf(index)
    }
    function focusIndex(index) {
        const v = tab.view
        // The grid hidden under the folder tree keeps its cards: none of them takes the focus.
        if (!v || !count || folders) return
        index = Math.max(0, Math.min(count - 1, index))
        setCurrent(index)
        v.positionViewAtIndex(viewIndexOf(index), ListView.Contain)
        clearOfChips(v, index)
        const card = cardAt(index)
        if (card) card.forceActiveFocus()
    }
    // The chips bar lies over the view's top: a card brought into view above its lower edge
    // (going up, Contain puts it at the very top) moves down to show whole with its ring.
    function clearOfChips(v, index) {
        const item = v.itemAtIndex(viewIndexOf(index))
        if (!item) return
        const top = item.y - tab.chipsBarHeight - tab.ringRoom
        if (top < v.contentY) v.contentY = Math.max(-v.topMargin, top)
    }
    function landJump(index, scroll, generation) {
        const v = tab.view
        if (!v || !scroll) {
            ctl.scrollFinished(generation)
            return
        }
        v.forceLayout()  // the rows of the pages just loaded count in the content's height
        const maxOffset = Math.max(0, v.contentHeight + v.topMargin + v.bottomMargin - v.height)
        jumpAnimation.generation = generation
        jumpAnimation.to = Math.max(-v.topMargin, ctl.scrollOffsetFor(index, maxOffset) - v.topMargin - tab.ringRoom)
        jumpAnimation.restart()
    }
    function moveFrom(index, key) {
        if (key === Qt.Key_Up) {
            if (index < columns) return false
            focusIndex(index - columns)
        } else if (key === Qt.Key_Down) {
            if (index + columns < count) focusIndex(index + columns)
            else if (Math.floor(index / columns) < Math.floor((count - 1) / columns)) focusIndex(count - 1)
        } else if (key === Qt.Key_Left) {
            if (index % columns === 0) return false
            focusIndex(index - 1)
        } else if (key === Qt.Key_Right) {
            if ((index + 1) % columns === 0 || index + 1 >= count) return false
            focusIndex(index + 1)
        }
        return true
    }
    function cardMove(index, direction) {
        const target = ctl.cardMove(index, direction)
        if (target === "chips") groupingChip.forceActiveFocus()
        else if (target === "sidebar") toSidebar()
        else if (target === "alpha") alphaBar.forceActiveFocus()
    }

    NumberAnimation {
        id: jumpAnimation
        property int generation: 0
        target: tab.view
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
        onFinished: ctl.scrollFinished(generation)
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // --- The folder tree in place of the grid.
    Loader {
        id: folderLoader
        active: tab.folders
        anchors.fill: parent
        anchors.topMargin: tab.chipsBarHeight
        sourceComponent: FolderTreeView {
            libraryKey: ctl.libraryKey
            serverId: ctl.serverId
            onBack: tab.toTabBar
            onNavigateUp: function() { groupingChip.forceActiveFocus() }
            onNavigateLeft: tab.toSidebar
            onItemRefresh: (key) => ctl.handleItemRefresh(key)
        }
    }

    // --- The items, or the state of their load.
    Item {
        id: body
        anchors.fill: parent
        visible: !tab.folders
        // The grid hidden under the folder tree keeps its cards: none of them takes the focus.
        enabled: !tab.folders

        ProgressRing {
            objectName: "browseLoading"
            anchors.centerIn: parent
            visible: ctl.contentState === "loading"
        }
        ErrorStateWidget {
            objectName: "browseError"
            anchors.fill: parent
            anchors.topMargin: tab.chipsBarHeight
            visible: ctl.contentState === "error"
            message: ctl.errorMessage
            retryLabel: Translations.t.common.retry
            onRetry: function() { ctl.retryContent() }
        }
        EmptyStateWidget {
            objectName: "browseEmpty"
            anchors.fill: parent
            anchors.topMargin: tab.chipsBarHeight
            visible: ctl.contentState === "empty"
            message: Translations.t.libraries.thisLibraryIsEmpty
            icon: 0xE2C8
            iconSize: 64
        }

        // The grid is made while the first page is on its way, so its answer only fills cells
        // in; until there are items it is laid out and drawn see-through (the answer then only
        // turns it opaque, with its cards' drawing made already) and takes no input (the clicks
        // and focus belong to the states under it).
        Loader {
            id: contentLoader
            // Arrows the cards leave to the focus system go on past the view, to the alphabet bar.
            property bool focusRegionOpen: true
            anchors.fill: parent
            active: ctl.libraryKey !== ""
            opacity: ctl.itemCount > 0 ? 1 : 0
            enabled: ctl.itemCount > 0
            focus: true
            sourceComponent: tab.listMode ? listView : gridView
        }
    }

    Component {
        id: cardDelegate
        ListMediaCell {
            id: card
            card: model.card
            // A grid row's card is told its item's place; a list's is the list's own.
            index: model.itemIndex !== undefined ? model.itemIndex : model.index
            objectName: "browseCard_" + index
            width: tab.listMode ? (tab.view ? tab.view.width - tab.view.leftMargin - tab.view.rightMargin : 0) : tab.cellWidth
            height: tab.listMode ? 120 : tab.cellHeight
            // A list's card is the list's current item; a grid row places its cards' focus.
            focus: tab.listMode && ListView.isCurrentItem
            autoScroll: false
            onOpen: function() {
                MediaNavigation.open(tab, ctl.model, card.index, false, function(key) { ctl.handleItemRefresh(key) })
                    .then(function(result) { if (result === "listRefreshNeeded") ctl.reloadFirstPage() })
            }
            onMenu: function() { menu.showForModel(ctl.model, card.index, card, InputModeTracker.isKeyboardMode) }
            onFocusChange: function(focused) {
                if (!focused) return
                ctl.trackGridItemFocus(card.index)
                tab.setCurrent(card.index)
            }
            onNavigateUp: ctl.cardMove(card.index, "up") !== "" ? function() { tab.cardMove(card.index, "up") } : null
            onNavigateLeft: ctl.cardMove(card.index, "left") !== "" ? function() { tab.cardMove(card.index, "left") } : null
            onNavigateRight: tab.columns > 0 && ctl.cardMove(card.index, "right") !== "" ? function() { tab.cardMove(card.index, "right") } : null
            onBack: tab.toTabBar
            onArrow: function(key) {
                const dir = key === Qt.Key_Up ? "up" : key === Qt.Key_Left ? "left" : key === Qt.Key_Right ? "right" : "down"
                if (dir !== "down" && ctl.cardMove(card.index, dir) !== "") {
                    tab.cardMove(card.index, dir)
                    return true
                }
                return tab.moveFrom(card.index, key)
            }
        }
    }

    Component {
        id: gridView
        // A list of rows: the rows that scroll out are given to the rows that scroll in, their
        // cards given the new items, where a GridView would make and destroy a card for every
        // item it scrolls past.
        ListView {
            id: rows
            objectName: "browseGrid"
            property bool focusRegionOpen: true
            // No rows before the grid has its size: rows of no height would all be made at once.
            model: tab.cellHeight > 0 ? gridRows : null
            topMargin: tab.chipsBarHeight + tab.ringRoom
            leftMargin: 8
            rightMargin: ctl.showAlphaJumpBar ? 28 : 8
            bottomMargin: 8
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            // Rows scrolled past the top stay under the chips bar, not over the tab chips above.
            clip: true
            reuseItems: true
            cacheBuffer: tab.cellHeight * 2
            GridRows {
                id: gridRows
                source: ctl.model
                columns: tab.columns
            }
            // Another column count moves the current item to another row.
            Connections {
                target: tab
                function onColumnsChanged() { if (!tab.listMode) rows.currentIndex = Math.floor(tab.currentIndex / tab.columns) }
            }
            delegate: GridRow {
                width: tab.gridWidth
                height: tab.cellHeight
                source: ctl.model
                columns: tab.columns
                cellDelegate: cardDelegate
                currentIndex: tab.currentIndex
            }
            footer: Item {
                width: parent ? parent.width : 0
                height: ctl.showsProgressCell ? 64 : 0
                ProgressRing { anchors.centerIn: parent; visible: ctl.showsProgressCell; objectName: "browseProgressCell" }
            }
            onContentYChanged: {
                ctl.handleScroll(contentY + topMargin, Math.max(0, contentHeight + topMargin + bottomMargin - height), height)
                // The offset as a jump counts it (its row lands a ring's room under the chips).
                ctl.updateVisibleIndex(contentY + topMargin + tab.ringRoom)
            }
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        }
    }

    Component {
        id: listView
        ListView {
            objectName: "browseList"
            property bool focusRegionOpen: true
            model: ctl.model
            topMargin: tab.chipsBarHeight + tab.ringRoom
            leftMargin: 8
            rightMargin: ctl.showAlphaJumpBar ? 28 : 8
            bottomMargin: 8
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            delegate: cardDelegate
            footer: Item {
                width: parent ? parent.width : 0
                height: ctl.showsProgressCell ? 64 : 0
                ProgressRing { anchors.centerIn: parent; visible: ctl.showsProgressCell }
            }
            onContentYChanged: ctl.handleScroll(contentY + topMargin, Math.max(0, contentHeight + topMargin + bottomMargin - height), height)
        }
    }

    // --- The chips bar over the top edge.
    Rectangle {
        id: chipsBar
        objectName: "browseChipsBar"
        width: parent.width
        height: tab.chipsBarHeight
        color: Theme.background
        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            FocusableFilterChip {
                id: groupingChip
                objectName: "groupingChip"
                icon: 0xE574
                label: ctl.groupingLabel
                onPressed: function() { BackKeys.suppressNextSelectKeyUp(); groupingSheet.open() }
                onNavigateLeft: tab.toSidebar
                onNavigateRight: function() {
                    if (filtersChip.visible) filtersChip.forceActiveFocus()
                    else if (sortChip.visible) sortChip.forceActiveFocus()
                }
                onNavigateDown: tab.focusGrid
                onNavigateUp: tab.toTabBar
                onBack: tab.toTabBar
            }
            FocusableFilterChip {
                id: filtersChip
                objectName: "filtersChip"
                visible: ctl.isFiltersChipVisible
                icon: 0xEF4F
                label: ctl.filtersLabel
                onPressed: function() { BackKeys.suppressNextSelectKeyUp(); filtersSheet.open() }
                onNavigateLeft: function() { groupingChip.forceActiveFocus() }
                onNavigateRight: function() { if (sortChip.visible) sortChip.forceActiveFocus() }
                onNavigateDown: tab.focusGrid
                onNavigateUp: tab.toTabBar
                onBack: tab.toTabBar
            }
            FocusableFilterChip {
                id: sortChip
                objectName: "sortChip"
                visible: ctl.isSortChipVisible
                icon: 0xE164
                label: ctl.sortLabel
                onPressed: function() { BackKeys.suppressNextSelectKeyUp(); ctl.beginSortSheet(); sortSheet.open() }
                onNavigateLeft: function() { if (filtersChip.visible) filtersChip.forceActiveFocus(); else groupingChip.forceActiveFocus() }
                onNavigateRight: function() {}
                onNavigateDown: tab.focusGrid
                onNavigateUp: tab.toTabBar
                onBack: tab.toTabBar
            }
        }
    }

    AlphaJumpBar {
        id: alphaBar
        objectName: "alphaJumpBar"
        activeFocusOnTab: true
        visible: ctl.showAlphaJumpBar && !tab.folders
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 48
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        firstCharacters: ctl.firstCharacters
        currentIndex: ctl.currentVisibleIndex
        onJump: function(index) { ctl.jumpToIndex(index) }
        onNavigateLeft: tab.focusGrid
        onBack: tab.toTabBar
    }

    MediaContextMenu {
        id: menu
        onRefreshRequested: (key) => ctl.handleItemRefresh(key)
        onListRefreshRequested: ctl.reloadFirstPage()
    }

    // --- The sheets.
    FocusableBottomSheet {
        id: groupingSheet
        objectName: "groupingSheet"
        property string pending: ""
        initialFocusNode: groupingFirst
        height: groupingColumn.implicitHeight + 16
        onAboutToShow: pending = ctl.selectedGrouping
        onClosed: { BackKeys.suppressAfterClose(); ctl.applyGrouping(pending) }
        FocusNode { id: groupingFirst; debugLabel: "GroupingSheetInitialFocus" }
        Column {
            id: groupingColumn
            width: groupingSheet.width
            Item { width: 1; height: 8 }
            Repeater {
                model: ctl.groupingOptions
                FocusableRadioListTile {
                    required property var modelData
                    required property int index
                    objectName: "grouping_" + modelData.value
                    width: groupingColumn.width
                    title: modelData.label
                    value: modelData.value
                    groupValue: groupingSheet.pending
                    focusNode: modelData.value === groupingSheet.pending ? groupingFirst : null
                    onChanged: function(v) { groupingSheet.pending = v }
                }
            }
        }
    }

    FiltersBottomSheet {
        id: filtersSheet
        filters: ctl.filters
        selectedFilters: ctl.selectedFilters
        serverId: ctl.serverId
        onFiltersApplied: (map) => ctl.applyFilters(map)
    }

    SortBottomSheet {
        id: sortSheet
        sortOptions: ctl.sortOptions
        selectedIndex: ctl.selectedSortIndex
        isDescending: ctl.isSortDescending
        onSortChanged: (index, descending) => ctl.sortSheetChanged(index, descending)
        onCleared: ctl.sortSheetCleared()
        onClosed: ctl.endSortSheet()
    }
}
