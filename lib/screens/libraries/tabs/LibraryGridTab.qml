import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The Collections or the Playlists tab (`kind`): its state (progress, error with retry, empty)
// or a grid of cards through AdaptiveMediaGrid. Left from the first column goes to the side
// rail, back to the tab bar; other arrows move between cards. Pulled past the top (drag or
// wheel), the tab loads again.
FocusScope {
    id: tab

    property string kind: "collections"  // or "playlists"
    property string libraryGlobalKey: ""
    property bool isActive: false
    property bool suppressAutoFocus: false
    property var onFocusTabBar: null
    property var onNavigateSidebar: null
    property var onDataLoaded: null
    readonly property var controller: loader.item
    objectName: "library_" + kind + "Tab"

    function focusFirstItem() { focusIndex(0) }
    function focusIndex(index) {
        if (!grid.view || !grid.count) return
        index = Math.max(0, Math.min(grid.count - 1, index))
        grid.currentIndex = index
        grid.positionViewAtIndex(index, ListView.Contain)
        const item = grid.itemAtIndex(index)
        if (item) item.forceActiveFocus()
    }

    Loader {
        id: loader
        sourceComponent: tab.kind === "playlists" ? playlistsState : collectionsState
    }
    Component { id: collectionsState; LibraryCollectionsTabState {} }
    Component { id: playlistsState; LibraryPlaylistsTabState {} }
    Binding { target: tab.controller; property: "libraryGlobalKey"; value: tab.libraryGlobalKey; when: tab.controller !== null }
    Binding { target: tab.controller; property: "isActive"; value: tab.isActive; when: tab.controller !== null }
    Binding { target: tab.controller; property: "suppressAutoFocus"; value: tab.suppressAutoFocus; when: tab.controller !== null }
    Connections {
        target: tab.controller
        function onDataLoaded() { FocusUtils.afterNextFrame(tab, function() { if (typeof tab.onDataLoaded === "function") tab.onDataLoaded() }) }
        function onFocusFirstItemRequested() { FocusUtils.afterNextFrame(tab, function() { if (tab.isActive && !tab.suppressAutoFocus && !tab.activeFocus) tab.focusFirstItem() }) }
    }

    readonly property string shown: controller ? controller.contentState : "loading"

    ProgressRing { anchors.centerIn: parent; visible: tab.shown === "loading" }
    ErrorStateWidget {
        anchors.fill: parent
        visible: tab.shown === "error"
        message: tab.controller ? tab.controller.errorMessage : ""
        retryLabel: Translations.t.common.retry
        onRetry: function() { tab.controller.retry() }
    }
    EmptyStateWidget {
        anchors.fill: parent
        visible: tab.shown === "empty"
        message: tab.controller ? tab.controller.emptyMessage : ""
        icon: tab.controller ? tab.controller.emptyIcon : 0
        iconSize: 64
    }

    AdaptiveMediaGrid {
        id: grid
        anchors.fill: parent
        visible: tab.shown === "content"
        focus: true
        model: tab.controller ? tab.controller.model : null
        onNavigateLeft: function() { if (typeof tab.onNavigateSidebar === "function") tab.onNavigateSidebar() }
        delegate: ListMediaCell {
            id: card
            card: model.card
            index: model.itemIndex
            objectName: "gridCard_" + index
            width: grid.listMode ? grid.width - 16 : grid.cellWidth
            height: grid.listMode ? 120 : grid.cellHeight
            autoScroll: false
            readonly property var context: grid.gridItemContext(index)
            onOpen: function() {
                MediaNavigation.open(tab, grid.model, card.index, false, null)
                    .then(function(result) { if (result === "listRefreshNeeded") tab.controller.refresh() })
            }
            onMenu: function() { menu.showForModel(grid.model, card.index, card, InputModeTracker.isKeyboardMode) }
            onFocusChange: function(focused) { if (focused) grid.currentIndex = card.index }
            onNavigateLeft: context.isFirstColumn ? context.onNavigateLeft : null
            onBack: function() { if (typeof tab.onFocusTabBar === "function") tab.onFocusTabBar() }
            onArrow: function(key) {
                const cols = grid.columns
                const count = grid.count
                if (key === Qt.Key_Up) { if (card.index < cols) return false; tab.focusIndex(card.index - cols) }
                else if (key === Qt.Key_Down) { if (card.index + cols < count) tab.focusIndex(card.index + cols) }
                else if (key === Qt.Key_Left) { if (card.index % cols === 0) return false; tab.focusIndex(card.index - 1) }
                else if (key === Qt.Key_Right) { if (card.index + 1 < count && (card.index + 1) % cols !== 0) tab.focusIndex(card.index + 1) }
                return true
            }
        }
    }

    PullToRefresh {
        objectName: "gridTabPull"
        anchors.fill: grid
        flickable: grid.view
        refreshing: tab.controller !== null && tab.controller.isLoading
        onRefresh: tab.controller.retry()
    }

    MediaContextMenu {
        id: menu
        onListRefreshRequested: tab.controller.refresh()
    }
}
