import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The Libraries tab: an app bar with the four tab chips (or, without side navigation, the
// library picker, with the chips in a row under the bar), the manage and refresh buttons, and
// the tab area of the chosen library. Keys: along the chips Left and Right change the tab at
// once, Down enters the tab, Right from the last chip reaches the buttons, Left from the first
// chip and back go to the side rail. Without it, Up from the chips reaches the picker.
FocusScope {
    id: screen
    objectName: "librariesScreen"

    readonly property alias controller: ctl
    // Run when the user leaves the left edge (focus to the side rail).
    property var onLeftEdge: null
    // The library order changed: the main screen reloads its rail.
    property var onLibraryOrderChanged: null
    // The main screen's layout: with the side rail the chips are the bar's title; without it
    // the library picker is.
    property bool sideNavigation: true
    readonly property bool hasSelection: ctl.hasVisibleLibraries && ctl.selectedLibraryGlobalKey.length > 0
    readonly property bool showsPicker: !sideNavigation && hasSelection
    readonly property var tabLabels: [Translations.t.libraries.tabs.recommended, Translations.t.libraries.tabs.browse,
                                      Translations.t.libraries.tabs.collections, Translations.t.libraries.tabs.playlists]

    LibrariesScreenState {
        id: ctl
        view: screen
        onTabFocusRequested: (index) => screen.focusTab(index, false)
        onTabFocusFromTabBarRequested: (index) => screen.focusTab(index, true)
        onLibraryOrderChanged: if (typeof screen.onLibraryOrderChanged === "function") screen.onLibraryOrderChanged()
    }
    // The gamepad's shoulder buttons step these tabs only while this screen is the one shown.
    Binding { target: ctl.tabs; property: "shown"; value: screen.visible }
    Connections {
        target: ctl.tabs
        function onChipFocusRequested(index) { screen.focusChip(index) }
        function onSidebarFocusRequested() { screen.toSidebar() }
    }

    function focusInPopup() {
        for (let item = screen.Window.activeFocusItem; item; item = item.parent)
            if (item === T.Overlay.overlay) return true
        return false
    }
    function toSidebar() { if (typeof screen.onLeftEdge === "function") screen.onLeftEdge() }
    // The user is in the app bar (picker, chips or buttons): items arriving in the tab leave the
    // focus there; a move into the tab clears the flag.
    function noteBarFocus(focused) { if (focused) ctl.tabs.isTabBarFocused = true }
    function focusChip(index) { const chip = chips.itemAt(index); if (chip) chip.forceActiveFocus() }
    function tabView(index) { const l = tabArea.loaders[index]; return l ? l.item : null }
    // The tab's own first focus, after the next frame; a tab not built yet gets one more frame.
    // A focus the screen moves by itself (a tab's data arrived) is dropped when the user has
    // moved along the chips or to another tab meanwhile, when the focus is in the tab already
    // (on the Browse chips while a new filter's items arrive), or while a sheet over the
    // window holds it (a new sort reloads the items under the open sort sheet).
    function focusTab(index, fromTabBar) {
        // Down from the chips into a tab that is built goes at once: the keys that follow it
        // belong to the tab, not to the chips (which would change the tab).
        const built = screen.tabView(index)
        if (fromTabBar && built) {
            if (index === 1) built.focusChipsBar()
            else built.focusFirstItem()
            return
        }
        const stale = function() {
            if (fromTabBar) return false
            const tab = screen.tabView(index)
            return ctl.tabs.isTabBarFocused || ctl.tabs.currentIndex !== index || screen.focusInPopup()
                   || (tab !== null && tab.activeFocus)
        }
        FocusUtils.afterNextFrame(screen, function() {
            if (stale()) return
            let tab = screen.tabView(index)
            const enter = function(t) {
                if (fromTabBar && index === 1) t.focusChipsBar()
                else t.focusFirstItem()
            }
            if (tab) { enter(tab); return }
            if (fromTabBar) return
            FocusUtils.afterNextFrame(screen, function() { tab = screen.tabView(index); if (tab && !stale()) enter(tab) })
        })
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // --- App bar.
    Item {
        id: appBar
        objectName: "librariesAppBar"
        width: parent.width
        height: 64

        LibraryPicker {
            id: libraryPicker
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: screen.showsPicker
            face: ctl.pickerLibrary
            libraries: ctl.visibleLibraries
            selectedKey: ctl.selectedLibraryGlobalKey
            onChosen: function(key) { ctl.selectLibrary(key) }
            onLeft: function() { screen.toSidebar() }
            onRight: function() { if (ctl.hasLibraries) manageButton.forceActiveFocus(); else refreshButton.forceActiveFocus() }
            onDown: function() { screen.focusChip(ctl.tabs.currentIndex) }
            onActiveFocusChanged: screen.noteBarFocus(libraryPicker.activeFocus)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "librariesTitle"
            visible: !screen.hasSelection
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: Translations.t.libraries.title
            color: MonoTokens.text
            font.pixelSize: Theme.textTheme.titleLarge.pixelSize
            font.weight: Font.DemiBold
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            LibraryAppBarButton {
                id: manageButton
                objectName: "manageLibrariesButton"
                visible: ctl.hasLibraries
                glyph: 0xF097
                tooltip: Translations.t.libraries.manageLibraries
                onLeft: function() { screen.focusChip(3) }
                onRight: function() { refreshButton.forceActiveFocus() }
                onDown: function() { ctl.focusCurrentTab() }
                onActivated: function() { managementSheet.open() }
                onActiveFocusChanged: screen.noteBarFocus(manageButton.activeFocus)
            }
            LibraryAppBarButton {
                id: refreshButton
                objectName: "refreshLibrariesButton"
                glyph: 0xE5D5
                tooltip: Translations.t.common.refresh
                onLeft: function() { if (ctl.hasLibraries) manageButton.forceActiveFocus(); else screen.focusChip(3) }
                onRight: function() {}
                onDown: function() { ctl.focusCurrentTab() }
                onActivated: function() {
                    const tab = screen.tabView(ctl.tabs.currentIndex)
                    if (tab && tab.controller) tab.controller.refresh()
                }
                onActiveFocusChanged: screen.noteBarFocus(refreshButton.activeFocus)
            }
        }
    }

    // The tab chips: in the app bar beside the rail, else in a row of their own under it.
    Flickable {
        id: chipStrip
        objectName: "libraryChipStrip"
        x: screen.sideNavigation ? 16 : 0
        y: screen.sideNavigation ? (appBar.height - height) / 2 : appBar.height
        width: screen.sideNavigation ? chipRow.width : screen.width
        height: chipRow.height + (screen.sideNavigation ? 0 : 16)
        contentWidth: chipRow.width + (screen.sideNavigation ? 0 : 32)
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: !screen.sideNavigation && contentWidth > width
        clip: !screen.sideNavigation
        visible: screen.hasSelection
        z: 1
        Row {
            id: chipRow
            x: screen.sideNavigation ? 0 : 16
            y: screen.sideNavigation ? 0 : 8
            spacing: 8
            Repeater {
                id: chips
                model: 4
                FocusableTabChip {
                    required property int index
                    objectName: "tabChip_" + index
                    label: screen.tabLabels[index]
                    selected: ctl.tabs.currentIndex === index
                    onSelect: function() { ctl.selectChip(index) }
                    onClick: function() { ctl.clickChip(index) }
                    onNavigateLeft: function() {
                        if (index === 0) ctl.tabs.onTabBarBack()
                        else ctl.tabs.goToPreviousTab()
                    }
                    onNavigateRight: function() {
                        if (index < 3) ctl.tabs.goToNextTab()
                        else if (ctl.hasLibraries) manageButton.forceActiveFocus()
                        else refreshButton.forceActiveFocus()
                    }
                    onNavigateDown: function() { ctl.focusCurrentTabFromTabBar() }
                    onBack: function() { ctl.tabs.onTabBarBack() }
                    onNavigateUp: screen.showsPicker ? function() { libraryPicker.forceActiveFocus() } : null
                    onActiveFocusChanged: {
                        if (!activeFocus) return
                        screen.noteBarFocus(true)
                        chipStrip.contentX = Math.max(0, Math.min(chipStrip.contentWidth - chipStrip.width, x + chipRow.x + width / 2 - chipStrip.width / 2))
                    }
                }
            }
        }
    }

    // --- Body.
    ProgressRing {
        objectName: "librariesLoading"
        anchors.centerIn: parent
        visible: ctl.body === "loading"
    }
    EmptyStateWidget {
        objectName: "librariesEmpty"
        anchors.fill: parent
        anchors.topMargin: appBar.height
        visible: ctl.body === "empty"
        message: Translations.t.libraries.noLibrariesFound
        icon: 0xE04A
        iconSize: 64
    }

    Item {
        id: tabArea
        objectName: "libraryTabArea"
        anchors.fill: parent
        anchors.topMargin: screen.sideNavigation ? appBar.height : chipStrip.y + chipStrip.height
        visible: ctl.body === "tabs"
        readonly property var loaders: [recommendedLoader, browseLoader, collectionsLoader, playlistsLoader]
        readonly property string libraryKey: ctl.body === "tabs" ? ctl.selectedLibraryGlobalKey : ""

        Loader {
            id: recommendedLoader
            anchors.fill: parent
            active: tabArea.libraryKey.length > 0
            visible: ctl.tabs.currentIndex === 0
            focus: visible
            sourceComponent: LibraryRecommendedTab {
                libraryGlobalKey: tabArea.libraryKey
                isActive: ctl.tabs.currentIndex === 0
                suppressAutoFocus: ctl.tabs.isTabBarFocused
                onFocusTabBar: function() { ctl.tabs.focusTabBar() }
                onNavigateSidebar: screen.toSidebar
                onDataLoaded: function() { ctl.handleTabDataLoaded(0) }
            }
        }
        Loader {
            id: browseLoader
            anchors.fill: parent
            active: tabArea.libraryKey.length > 0
            visible: ctl.tabs.currentIndex === 1
            focus: visible
            sourceComponent: LibraryBrowseTab {
                libraryGlobalKey: tabArea.libraryKey
                isActive: ctl.tabs.currentIndex === 1
                suppressAutoFocus: ctl.tabs.isTabBarFocused
                onFocusTabBar: function() { ctl.tabs.focusTabBar() }
                onNavigateSidebar: screen.toSidebar
                onDataLoaded: function() { ctl.handleTabDataLoaded(1) }
            }
        }
        Loader {
            id: collectionsLoader
            anchors.fill: parent
            active: tabArea.libraryKey.length > 0
            visible: ctl.tabs.currentIndex === 2
            focus: visible
            sourceComponent: LibraryGridTab {
                kind: "collections"
                libraryGlobalKey: tabArea.libraryKey
                isActive: ctl.tabs.currentIndex === 2
                suppressAutoFocus: ctl.tabs.isTabBarFocused
                onFocusTabBar: function() { ctl.tabs.focusTabBar() }
                onNavigateSidebar: screen.toSidebar
                onDataLoaded: function() { ctl.handleTabDataLoaded(2) }
            }
        }
        Loader {
            id: playlistsLoader
            anchors.fill: parent
            active: tabArea.libraryKey.length > 0
            visible: ctl.tabs.currentIndex === 3
            focus: visible
            sourceComponent: LibraryGridTab {
                kind: "playlists"
                libraryGlobalKey: tabArea.libraryKey
                isActive: ctl.tabs.currentIndex === 3
                suppressAutoFocus: ctl.tabs.isTabBarFocused
                onFocusTabBar: function() { ctl.tabs.focusTabBar() }
                onNavigateSidebar: screen.toSidebar
                onDataLoaded: function() { ctl.handleTabDataLoaded(3) }
            }
        }
    }

    LibraryManagementSheet {
        id: managementSheet
        controller: ctl
        onClosed: manageButton.forceActiveFocus()
    }

    // After the first frame: the initial selection.
    Component.onCompleted: FocusUtils.afterNextFrame(screen, function() { ctl.initializeWithLibraries() })
}
