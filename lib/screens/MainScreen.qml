import QtQuick
import QtQuick.Layouts
import Orbel

// The application shell after start-up: the side rail over the left edge and the content beside
// it (the connection banner above the tab stack). A tab's screen is built the first time its tab
// is shown and then kept while the mode lasts. Back from the content focuses the rail; back from
// the rail leaves the application; the page itself is never popped. Without side navigation a
// bottom bar under the content picks the tabs, with none of the rail's focus handling.
FocusScope {
    id: screen
    objectName: "mainScreen"

    // Set by whoever opens it: the first connected server's client, or offline without one.
    property var client: null
    property bool isOfflineMode: false

    readonly property alias state: controller
    readonly property alias rail: rail
    readonly property var tabIds: ["discover", "libraries", "search", "downloads", "settings"]
    readonly property bool keepSidebarOpen: SettingsProvider.alwaysKeepSidebarOpen
    readonly property var hostWindow: Window.window
    readonly property bool sideNavigation: controller.usesSideNavigation
    // A pop of this page does nothing (the navigator asks).
    readonly property bool refusesPop: sideNavigation

    onHostWindowChanged: if (hostWindow) controller.guardWindowClose(hostWindow)

    MainScreenState {
        id: controller
        client: screen.client
        isOfflineMode: screen.isOfflineMode
        // A request made stale by a later one does nothing, nor does one after which the user
        // has already moved from the entry the rail's scope gave the focus to (before the frame).
        property int focusRequest: 0
        onRailFocusRequested: {
            const target = rail.railState.lastFocusedKey
            const request = ++focusRequest
            railScope.forceActiveFocus()
            const landed = rail.focusedEntry()
            FocusUtils.afterNextFrame(rail, function() {
                const now = rail.focusedEntry()
                if (request === controller.focusRequest && (now === null || now === landed))
                    rail.focusActiveItem(target)
            })
        }
        onContentFocusRequested: {
            ++focusRequest
            contentScope.forceActiveFocus()
        }
        onCloseRequested: if (screen.hostWindow) screen.hostWindow.close()
    }

    // Content screens call this when the user leaves their left edge or goes back at their top.
    function focusSidebar() { controller.focusSidebar() }
    function focusContent() { controller.focusContent() }

    // A tab's screen until its own screen exists: its state view. The Loader holding it tells
    // which tab it is.
    Component {
        id: searchTab
        SearchScreen { onLeftEdge: screen.focusSidebar }
    }

    Component {
        id: librariesTab
        LibrariesScreen {
            focus: true
            sideNavigation: screen.sideNavigation
            onLeftEdge: screen.focusSidebar
            onLibraryOrderChanged: function() { rail.railState.reloadLibraries() }
        }
    }

    Component {
        id: settingsTab
        // Built when first shown and loading then: focused in its loader, it gives the focus to
        // its first row once loaded.
        SettingsScreen { focus: true; onLeftEdge: screen.focusSidebar }
    }

    Component {
        id: homeTab
        // The tab's loader is a focus scope: its focus reaches the home only through this.
        HomeScreen { focus: true; onLeftEdge: screen.focusSidebar }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // Keys no view inside handled: the back key, acted on at its key-up.
    Keys.enabled: sideNavigation
    Keys.onPressed: (event) => { event.accepted = controller.handleKey(event.key, false, event.isAutoRepeat) }
    Keys.onReleased: (event) => { event.accepted = controller.handleKey(event.key, true, event.isAutoRepeat) }

    FocusScope {
        id: contentScope
        objectName: "contentScope"
        anchors.top: parent.top
        anchors.bottom: screen.sideNavigation ? parent.bottom : bottomBar.top
        x: !screen.sideNavigation ? 0 : screen.keepSidebarOpen ? 220 : 80
        width: screen.width - x
        Behavior on x { enabled: screen.sideNavigation; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        focus: true

        ConnectionBanner {
            id: banner
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            shell: controller
        }

        StackLayout {
            id: stack
            objectName: "tabStack"
            anchors.top: banner.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: screen.tabIds.indexOf(controller.currentTabId)

            Loader {
                readonly property string tabId: "discover"
                readonly property int glyph: 0xE9B2
                objectName: "tab_" + tabId
                active: controller.tabSlots[0].visited
                focus: StackLayout.isCurrentItem
                sourceComponent: homeTab
                onItemChanged: controller.setTabScreen(tabId, item ? item.controller : null)
            }
            Loader {
                readonly property string tabId: "libraries"
                readonly property int glyph: 0xE04A
                objectName: "tab_" + tabId
                active: controller.tabSlots[1].visited
                focus: StackLayout.isCurrentItem
                sourceComponent: librariesTab
                onItemChanged: controller.setTabScreen(tabId, item ? item.controller : null)
            }
            Loader {
                readonly property string tabId: "search"
                readonly property int glyph: 0xE8B6
                objectName: "tab_" + tabId
                active: controller.tabSlots[2].visited
                focus: StackLayout.isCurrentItem
                sourceComponent: searchTab
                onItemChanged: controller.setTabScreen(tabId, item ? item.controller : null)
            }
            Loader {
                readonly property string tabId: "downloads"
                readonly property int glyph: 0xF090
                objectName: "tab_" + tabId
                active: controller.tabSlots[3].visited
                focus: StackLayout.isCurrentItem
                sourceComponent: Component { DownloadsScreen { focus: true; onLeftEdge: screen.focusSidebar } }
                onItemChanged: controller.setTabScreen(tabId, item ? item.controller : null)
            }
            Loader {
                readonly property string tabId: "settings"
                readonly property int glyph: 0xE8B8
                objectName: "tab_" + tabId
                active: controller.tabSlots[4].visited
                focus: StackLayout.isCurrentItem
                sourceComponent: settingsTab
                onItemChanged: controller.setTabScreen(tabId, item ? item.controller : null)
            }
        }
    }

    // Over the content while the rail lies open over it: a press there closes the rail and is
    // taken by nothing below. A pointer moving there is off the rail, whatever the rail's own
    // hover tracking says (a window left from over the rail can end it without a leave).
    Rectangle {
        objectName: "railScrim"
        anchors.fill: contentScope
        visible: opacity > 0
        opacity: screen.sideNavigation && !screen.keepSidebarOpen && !rail.collapsed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationMedium } }
        color: Qt.rgba(0, 0, 0, 0.32)
        MouseArea {
            anchors.fill: parent
            enabled: !rail.collapsed
            hoverEnabled: true
            onPositionChanged: rail.railState.hoverExit()
            onPressed: {
                rail.railState.dismiss()
                if (controller.isSidebarFocused) controller.focusContent()
            }
        }
    }

    FocusScope {
        id: railScope
        objectName: "railScope"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: rail.width
        visible: screen.sideNavigation
        enabled: visible

        SideNavigationRail {
            id: rail
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            focus: true
            selectedIndex: controller.currentIndex
            selectedLibraryKey: controller.selectedLibraryKey
            isOfflineMode: controller.isOfflineMode
            isSidebarFocused: controller.isSidebarFocused
            alwaysExpanded: screen.keepSidebarOpen
            onDestinationSelected: (index) => { controller.selectTab(index); controller.focusContent() }
            onLibrarySelected: (key) => { controller.selectLibrary(key); controller.focusContent() }
            onNavigateToContent: () => controller.focusContent()
        }
    }

    BottomNavigationBar {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.sideNavigation
        height: visible ? implicitHeight : 0
        tabs: controller.tabs
        selectedIndex: controller.currentIndex
        onDestinationSelected: (index) => controller.selectTab(index)
    }

    Component.onCompleted: Qt.callLater(() => { if (!controller.isSidebarFocused) contentScope.forceActiveFocus() })
}
