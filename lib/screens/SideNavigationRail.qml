import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The desktop form of the main screen's tabs: Home, the Libraries group with every visible
// library, Search, Downloads and Settings (offline only the last two). 80 wide collapsed, 220
// expanded; it expands while the pointer is over it, while focus was sent to it, or always
// with the keep-open setting. Selections go to the main screen through the callbacks. The rail
// is a focus region: arrows no entry took move to the nearest entry in their direction, and
// each entry has its node in the rail's focus memory, so focus comes back to the one left last.
FocusScope {
    id: rail
    objectName: "sideRail"

    property int selectedIndex: 0
    property string selectedLibraryKey: ""
    property bool isOfflineMode: false
    property bool isSidebarFocused: false
    property bool alwaysExpanded: false
    property var onDestinationSelected: null
    property var onLibrarySelected: null
    property var onNavigateToContent: null

    readonly property alias railState: railState
    readonly property bool collapsed: !railState.shouldExpand
    readonly property int downloadsIndex: isOfflineMode ? 0 : 3
    readonly property int settingsIndex: isOfflineMode ? 1 : 4

    width: railState.railWidth
    Behavior on width { NumberAnimation { duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic } }
    clip: true

    SideNavigationRailState {
        id: railState
        alwaysExpanded: rail.alwaysExpanded
        isSidebarFocused: rail.isSidebarFocused
    }

    // Focus to `targetKey`'s entry, else the remembered one, else Home; offline, where there is
    // no Home, the selected entry.
    function focusActiveItem(targetKey) {
        if (railState.focusActiveItem(targetKey || ""))
            return
        (rail.selectedIndex === rail.settingsIndex ? settingsItem : downloadsItem).forceActiveFocus()
    }
    function nodeFor(key) { return key ? railState.focusMemory.get(key) : null }
    function select(index) {
        railState.dismiss()
        if (typeof onDestinationSelected === "function") onDestinationSelected(index)
    }
    function toContent() { if (typeof onNavigateToContent === "function") onNavigateToContent() }

    Rectangle { anchors.fill: parent; color: MonoTokens.surface }

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered && rail.collapsed) rail.holdEntryAt(hover.point.position.y)
            hovered ? railState.hoverEnter() : railState.hoverExit()
        }
    }

    // The pointer that opens the rail stays over the entry it came to: an entry below the
    // Libraries group would otherwise slide down as the group's body grows, and a click aimed
    // at it would land on a library. While the body opens, the list scrolls by as much as the
    // body has grown (room for it is added below the last entry); the hold ends when the body
    // is open or the user scrolls, and the rail closing puts the list back.
    property bool holdingEntry: false
    property real heldContentY: 0
    property real heldBodyHeight: 0
    property real heldRoom: 0
    function holdEntryAt(y) {
        holdingEntry = false
        const below = [searchItem, downloadsItem, settingsItem]
        for (const item of below) {
            if (!item.visible) continue
            const top = item.mapToItem(rail, 0, 0).y
            if (y >= top && y < top + item.height) {
                heldContentY = list.contentY
                heldBodyHeight = libraryBody.height
                holdingEntry = true
                return
            }
        }
    }
    function followBody() {
        if (!holdingEntry) return
        const grown = Math.max(0, libraryBody.height - heldBodyHeight)
        // Room enough below for the list to stay scrolled there (a short list would spring back).
        heldRoom = Math.max(heldRoom, heldContentY + grown + list.height - column.implicitHeight)
        list.contentY = heldContentY + grown
        if (libraryBody.factor >= 1) holdingEntry = false
    }
    onCollapsedChanged: {
        if (!collapsed || heldRoom === 0) return
        holdingEntry = false
        heldRoom = 0
        list.contentY = heldContentY
    }
    readonly property var hostWindow: Window.window
    onHostWindowChanged: railState.watchWindow(hostWindow)
    Component.onCompleted: railState.watchWindow(hostWindow)

    // The entries from the top, as the arrows walk them: the library entries only while their
    // group is open (or opening: the move goes by this order, not by where the opening has
    // got to, so no entry is passed over while the rail and the group grow).
    function entries() {
        const list = []
        for (const item of [homeItem, librariesHeader]) if (item.visible) list.push(item)
        if (libraryBody.open)
            for (let i = 0; i < libraryRepeater.count; ++i) list.push(libraryRepeater.itemAt(i))
        for (const item of [searchItem, downloadsItem, settingsItem]) if (item.visible) list.push(item)
        return list
    }

    function focusedEntry() { return entries().find((item) => item && item.activeFocus) || null }

    // Up and down step through the entries; other arrows an entry left alone move by position.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            const list = entries()
            const at = list.findIndex((item) => item && item.activeFocus)
            const next = at < 0 ? -1 : at + (event.key === Qt.Key_Down ? 1 : -1)
            if (next >= 0 && next < list.length) {
                list[next].forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
                return
            }
        }
        FocusUtils.moveFocus(event)
    }

    Flickable {
        id: list
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        contentHeight: column.implicitHeight + rail.heldRoom
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onMovementStarted: rail.holdingEntry = false

        Column {
            id: column
            spacing: 8

            NavigationRailItem {
                id: homeItem
                objectName: "railItem_home"
                memoryKey: "home"
                focusNode: rail.nodeFor(memoryKey)
                visible: !rail.isOfflineMode
                icon: 0xE9B2
                label: Translations.t.navigation.home
                isSelected: rail.selectedIndex === 0
                isCollapsed: rail.collapsed
                onTap: () => rail.select(0)
                onNavigateRight: rail.toContent
            }

            // The Libraries group: its header opens and closes it and never changes the tab. The
            // body sits under the header at every height (a column would leave it unplaced
            // while it has none, so its entries would count as over the header).
            Item {
                id: librariesGroup
                visible: !rail.isOfflineMode
                width: 196
                height: librariesHeader.height + libraryBody.height

                NavigationRailItem {
                    id: librariesHeader
                    objectName: "railItem_libraries"
                    memoryKey: "libraries"
                    focusNode: rail.nodeFor(memoryKey)
                    icon: 0xE04A
                    label: Translations.t.navigation.libraries
                    isSelected: rail.selectedIndex === 1
                    showsSelection: rail.selectedIndex === 1 && rail.selectedLibraryKey === ""
                    isCollapsed: rail.collapsed
                    onTap: () => railState.librariesExpanded = !railState.librariesExpanded
                    onNavigateRight: rail.toContent

                    AppIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        icon: railState.librariesExpanded ? 0xE5CE : 0xE5CF
                        size: 20
                        color: MonoTokens.textMuted
                        opacity: rail.collapsed ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
                    }
                }

                Item {
                    id: libraryBody
                    readonly property bool open: railState.librariesExpanded && !rail.collapsed
                    y: librariesHeader.height
                    width: 196
                    height: libraryColumn.implicitHeight * factor
                    clip: true
                    property real factor: open ? 1 : 0
                    Behavior on factor { NumberAnimation { duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic } }
                    onHeightChanged: rail.followBody()
                    enabled: open

                    Column {
                        id: libraryColumn
                        topPadding: 4
                        x: 12

                        ProgressRing {
                            visible: railState.librariesLoading
                            size: 20
                            strokeWidth: 2
                            color: MonoTokens.textMuted
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: !railState.librariesLoading && libraryRepeater.count === 0
                            text: Translations.t.libraries.noLibrariesFound
                            color: MonoTokens.textMuted
                            font.pixelSize: 12
                            leftPadding: 16
                            topPadding: 8
                            bottomPadding: 8
                        }
                        Repeater {
                            id: libraryRepeater
                            model: railState.librariesLoading ? [] : railState.libraries
                            delegate: NavigationRailItem {
                                id: libraryItem
                                required property var modelData
                                required property int index
                                objectName: "railLibrary_" + modelData.key
                                memoryKey: modelData.key
                                focusNode: rail.nodeFor(memoryKey)
                                width: 184
                                icon: modelData.icon
                                label: modelData.title
                                subLabel: modelData.serverName
                                labelSize: 13
                                iconSize: 18
                                borderRadius: MonoTokens.radiusSm
                                skipLabelFade: true
                                isSelected: rail.selectedIndex === 1 && rail.selectedLibraryKey === modelData.key
                                onTap: () => { railState.dismiss(); if (typeof rail.onLibrarySelected === "function") rail.onLibrarySelected(modelData.key) }
                                onNavigateRight: rail.toContent
                            }
                        }
                    }
                }
            }

            NavigationRailItem {
                id: searchItem
                objectName: "railItem_search"
                memoryKey: "search"
                focusNode: rail.nodeFor(memoryKey)
                visible: !rail.isOfflineMode
                icon: 0xE8B6
                label: Translations.t.navigation.search
                isSelected: rail.selectedIndex === 2
                isCollapsed: rail.collapsed
                onTap: () => rail.select(2)
                onNavigateRight: rail.toContent
            }
            NavigationRailItem {
                id: downloadsItem
                objectName: "railItem_downloads"
                memoryKey: "downloads"
                focusNode: rail.nodeFor(memoryKey)
                icon: 0xF090
                label: Translations.t.navigation.downloads
                isSelected: rail.selectedIndex === rail.downloadsIndex
                isCollapsed: rail.collapsed
                onTap: () => rail.select(rail.downloadsIndex)
                onNavigateRight: rail.toContent
            }
            NavigationRailItem {
                id: settingsItem
                objectName: "railItem_settings"
                memoryKey: "settings"
                focusNode: rail.nodeFor(memoryKey)
                icon: 0xE8B8
                label: Translations.t.navigation.settings
                isSelected: rail.selectedIndex === rail.settingsIndex
                isCollapsed: rail.collapsed
                onTap: () => rail.select(rail.settingsIndex)
                onNavigateRight: rail.toContent
            }
        }
    }
}
