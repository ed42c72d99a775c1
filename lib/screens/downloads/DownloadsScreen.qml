import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orbel

// The Downloads tab: three chips (Manage, TV Shows, Movies) over the download manager tree and
// the grids of downloaded shows and movies, which open offline. While the chip bar has the focus
// no tab content takes it; Down or select on the current chip moves it into the content, Back
// from the content returns it to the chips, Left at the edge goes to the side rail.
FocusScope {
    id: screen
    objectName: "downloadsScreen"

    readonly property alias controller: ctl
    // Moves focus to the side rail (set by the main screen); nothing without one.
    property var onLeftEdge: null
    readonly property var chipLabels: [Translations.t.downloads.manage, Translations.t.downloads.tvShows,
                                       Translations.t.downloads.movies]

    DownloadsScreenState {
        id: ctl
        onFocusRequested: tabs.focusTabBar()
    }

    TabNavigation {
        id: tabs
        tabCount: 3
        isTabBarFocused: true
        shown: screen.visible
        onChipFocusRequested: (index) => { const chip = chips.itemAt(index); if (chip) chip.forceActiveFocus() }
        onSidebarFocusRequested: screen.navigateToSidebar()
    }

    function navigateToSidebar() { if (typeof onLeftEdge === "function") onLeftEdge() }

    // Focus into the current tab's content, at once where its first row or card exists: a key
    // pressed right after (Down, then select) goes to it. Clearing the chip bar's flag lets a
    // content still being made take the focus once drawn.
    function focusCurrentTab() {
        tabs.isTabBarFocused = false
        const content = currentContent()
        if (content && content.focusFirst) content.focusFirst()
    }
    function currentContent() {
        return tabs.currentIndex === 0 ? treeView : gridPages.itemAt(tabs.currentIndex - 1)
    }
    // Whether the active focus is on `item` or inside it.
    function holdsFocus(item) {
        let focused = Window.activeFocusItem
        while (focused && focused !== item) focused = focused.parent
        return focused === item
    }
    // Whether `page`, once drawn, may take the focus by itself: only from the chip bar or
    // another part of this screen, or when nothing has it; never from a menu, the rail or a
    // page that already holds it.
    function mayFocus(page) {
        const focused = Window.activeFocusItem
        if (!focused || focused === Window.contentItem) return true
        return holdsFocus(screen) && !holdsFocus(page)
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Row {
        id: chipRow
        objectName: "downloadsChips"
        x: 24
        y: 16
        spacing: 8
        Repeater {
            id: chips
            model: 3
            delegate: FocusableTabChip {
                required property int index
                objectName: "downloadsChip_" + index
                label: screen.chipLabels[index]
                selected: tabs.currentIndex === index
                focus: index === 0
                onSelect: function() {
                    if (index === tabs.currentIndex) screen.focusCurrentTab()
                    else tabs.currentIndex = index
                }
                onNavigateDown: function() { screen.focusCurrentTab() }
                onNavigateLeft: function() {
                    if (index === 0) screen.navigateToSidebar()
                    else tabs.goToPreviousTab()
                }
                onNavigateRight: function() { if (index < 2) tabs.goToNextTab() }
                onBack: function() { tabs.onTabBarBack() }
                onActiveFocusChanged: if (activeFocus) tabs.isTabBarFocused = true
            }
        }
    }

    StackLayout {
        id: pages
        objectName: "downloadsPages"
        anchors.top: chipRow.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tabs.currentIndex

        DownloadTreeView {
            id: treeView
            model: ctl.treeModel
            suppressAutoFocus: tabs.isTabBarFocused || !StackLayout.isCurrentItem
            mayTakeFocus: function() { return screen.mayFocus(treeView) }
            onNavigateLeft: function() { screen.navigateToSidebar() }
            onBack: function() { tabs.focusTabBar() }
            function focusFirst() { focusFirstRow() }
        }

        Repeater {
            id: gridPages
            model: [ctl.showsModel, ctl.moviesModel]
            delegate: Item {
                id: gridPage
                required property var modelData
                required property int index
                objectName: index === 0 ? "downloadsShows" : "downloadsMovies"
                readonly property bool suppressAutoFocus: tabs.isTabBarFocused || !StackLayout.isCurrentItem
                onSuppressAutoFocusChanged: if (!suppressAutoFocus) FocusUtils.afterNextFrame(gridPage, function() {
                    if (gridPage.visible && !gridPage.suppressAutoFocus && screen.mayFocus(gridPage)) gridPage.focusFirst()
                })
                function focusFirst() { if (pageContent.item) pageContent.item.focusFirst() }

                // Made when the tab is first shown: a visit to Manage alone makes neither grid.
                property bool visited: false
                onVisibleChanged: if (visible) visited = true
                Component.onCompleted: if (visible) visited = true
                Loader {
                    id: pageContent
                    anchors.fill: parent
                    active: gridPage.visited
                    sourceComponent: Component {
                        Item {
                            function focusFirst() { grid.focusItem(0) }

                            EmptyStateWidget {
                                objectName: "downloadsEmpty"
                                anchors.fill: parent
                                visible: gridPage.modelData.count === 0
                                icon: 0xF090
                                iconSize: 80
                                message: Translations.t.downloads.noDownloads
                                subtitle: Translations.t.downloads.noDownloadsDescription
                            }

                            GridView {
                                id: grid
                                readonly property real windowWidth: Window.window ? Window.window.width : width
                                readonly property real maxCardWidth: GridSizeCalculator.maxCrossAxisExtent(windowWidth, SettingsProvider.libraryDensity)
                                readonly property int columns: GridSizeCalculator.columnCount(gridPage.width - 16, maxCardWidth)

                                function focusItem(index) {
                                    if (index < 0 || index >= count) return
                                    currentIndex = index
                                    positionViewAtIndex(index, GridView.Contain)
                                    if (currentItem) currentItem.forceActiveFocus()
                                }
                                function moveFrom(index, key) {
                                    if (key === Qt.Key_Up) {
                                        if (index < columns) return true
                                        focusItem(index - columns)
                                    } else if (key === Qt.Key_Down) {
                                        if (index + columns < count) focusItem(index + columns)
                                    } else if (key === Qt.Key_Left) {
                                        if (index % columns === 0) return false
                                        focusItem(index - 1)
                                    } else if (key === Qt.Key_Right) {
                                        if ((index + 1) % columns === 0 || index + 1 >= count) return true
                                        focusItem(index + 1)
                                    }
                                    return true
                                }

                                anchors.fill: parent
                                anchors.leftMargin: 8
                                anchors.rightMargin: 8
                                // Inside the clip, so the first row's focus ring shows whole.
                                topMargin: 8
                                visible: count > 0
                                model: gridPage.modelData
                                cellWidth: Math.floor(width / columns)
                                cellHeight: cellWidth / 0.6060606060606061
                                keyNavigationEnabled: false
                                boundsBehavior: Flickable.StopAtBounds
                                clip: true
                                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                                delegate: ListMediaCell {
                                    id: cell
                                    card: model.card
                                    index: model.index
                                    objectName: "downloadsCard_" + index
                                    width: grid.cellWidth
                                    height: grid.cellHeight
                                    focus: GridView.isCurrentItem
                                    autoScroll: false
                                    onOpen: function() { MediaNavigation.open(screen, grid.model, cell.index, true, null) }
                                    onMenu: function() { screen.showMenu(grid.model, cell.index, cell) }
                                    onFocusChange: function(focused) { if (focused) grid.currentIndex = cell.index }
                                    onNavigateLeft: cell.index % grid.columns === 0 ? function() { screen.navigateToSidebar() } : null
                                    onArrow: function(key) { return grid.moveFrom(cell.index, key) }
                                    onBack: function() { tabs.focusTabBar() }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Made on first use: most visits never open a card's menu, and it is the heaviest part of
    // the tab to create.
    Loader {
        id: menuLoader
        objectName: "downloadsMenu"
        active: false
        sourceComponent: Component { MediaContextMenu { } }
    }
    function showMenu(model, index, anchor) {
        menuLoader.active = true
        menuLoader.item.showForModel(model, index, anchor, InputModeTracker.isKeyboardMode)
    }
}
