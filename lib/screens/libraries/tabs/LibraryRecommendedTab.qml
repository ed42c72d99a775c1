import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The Recommended tab: the library's Continue Watching row, then the server's recommendation
// rows. Up and down move between rows (each remembers its card), up from the first row goes to
// the tab bar, left from a row's first card to the side rail, back to the tab bar. Pulled past
// the top (drag or wheel), the tab loads again.
FocusScope {
    id: tab
    objectName: "libraryRecommendedTab"

    property string libraryGlobalKey: ""
    property bool isActive: false
    property bool suppressAutoFocus: false
    property var onFocusTabBar: null
    property var onNavigateSidebar: null
    property var onDataLoaded: null
    readonly property alias controller: ctl

    LibraryRecommendedTabState {
        id: ctl
        libraryGlobalKey: tab.libraryGlobalKey
        isActive: tab.isActive
        suppressAutoFocus: tab.suppressAutoFocus
        onDataLoaded: FocusUtils.afterNextFrame(tab, function() { if (typeof tab.onDataLoaded === "function") tab.onDataLoaded() })
        onFocusFirstItemRequested: FocusUtils.afterNextFrame(tab, function() { if (tab.isActive && !tab.suppressAutoFocus && !tab.activeFocus) tab.focusFirstItem() })
    }

    function toTabBar() { if (typeof tab.onFocusTabBar === "function") tab.onFocusTabBar() }
    function focusFirstItem() {
        const row = rows.itemAt(0)
        if (row) row.requestFocusAt(0)
    }
    function verticalMove(index, up) {
        const target = ctl.verticalTarget(index, up)
        if (target < 0) return false
        if (target === index) return true
        const row = rows.itemAt(target)
        if (!row) return false
        row.requestFocusFromMemory()
        return true
    }
    function ensureVisible(item) {
        const top = item.mapToItem(column, 0, 0).y
        const bottom = top + item.height
        let target = page.contentY
        if (top - 16 < target) target = Math.max(0, top - 16)
        else if (bottom > target + page.height) target = bottom - page.height + 8
        page.contentY = Math.max(0, Math.min(target, page.contentHeight - page.height))
    }

    ProgressRing { anchors.centerIn: parent; visible: ctl.contentState === "loading" }
    ErrorStateWidget {
        anchors.fill: parent
        visible: ctl.contentState === "error"
        message: ctl.errorMessage
        retryLabel: Translations.t.common.retry
        onRetry: function() { ctl.retry() }
    }
    EmptyStateWidget {
        anchors.fill: parent
        visible: ctl.contentState === "empty"
        message: ctl.emptyMessage
        icon: ctl.emptyIcon
        iconSize: 64
    }

    Flickable {
        id: page
        anchors.fill: parent
        visible: ctl.contentState === "content"
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: page.width
            topPadding: 16
            bottomPadding: 8
            spacing: 8
            Repeater {
                id: rows
                model: ctl.rows
                delegate: HubSection {
                    id: rowView
                    required property int index
                    required property MediaItemModel items
                    required property bool isContinueWatching
                    required hub
                    required icon
                    isInContinueWatching: isContinueWatching
                    objectName: "recommendedRow_" + index
                    width: column.width
                    model: items
                    onVerticalNavigation: (up) => tab.verticalMove(index, up)
                    onNavigateUp: index === 0 ? tab.toTabBar : null
                    onNavigateLeft: function() { if (typeof tab.onNavigateSidebar === "function") tab.onNavigateSidebar() }
                    onBack: tab.toTabBar
                    onItemActivated: (i) => MediaNavigation.open(tab, items, i, false, function(key) { ctl.handleItemRefresh(key) })
                    onContextMenuRequested: (i) => {
                        menu.isInContinueWatching = isContinueWatching
                        menu.showForModel(items, i, rowView.cardAt(i) || rowView, InputModeTracker.isKeyboardMode)
                    }
                    onActiveFocusChanged: if (activeFocus) tab.ensureVisible(rowView)
                }
            }
        }
    }

    PullToRefresh {
        objectName: "recommendedPull"
        anchors.fill: page
        flickable: page
        refreshing: ctl.isLoading
        onRefresh: ctl.retry()
    }

    MediaContextMenu {
        id: menu
        onRefreshRequested: (key) => ctl.handleItemRefresh(key)
        onRemovedFromContinueWatching: ctl.refresh()
        onListRefreshRequested: ctl.refresh()
    }
}
