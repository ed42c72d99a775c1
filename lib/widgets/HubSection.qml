import QtQuick
import QtQuick.Controls.Basic
import Orbel

// One hub as a titled horizontal row of cards. The whole row is one focus stop: the row keeps
// which card is focused, draws it so, and moves it with Left and Right; Up, Down and Left past
// the first card go to the screen through the callbacks. Holding select for half a second
// opens the focused card's menu, with a filling ring as feedback; a shorter press opens it.
FocusScope {
    id: hubSection

    // {key, title, more, serverName}
    property var hub: ({})
    property MediaItemModel model: null
    property int icon: 0
    property bool isInContinueWatching: false
    property bool showServerName: false
    property bool showRankNumbers: false
    // function(up) -> handled
    property var onVerticalNavigation: null
    property var onBack: null
    property var onNavigateUp: null
    property var onNavigateLeft: null

    // A card was opened (select, or a tap on a card).
    signal itemActivated(int index)
    // The card's menu was asked for (held select, menu key, long press).
    signal contextMenuRequested(int index)
    // The header's chevron: open the hub page.
    signal moreRequested()

    // Whether the row lies near the visible part of its page, and whether it lies far from it.
    // A page of many rows makes the cards (and their artwork) of a row only once it comes near,
    // and lets them go again once it is far: a page scrolled through would otherwise hold every
    // card it ever showed, their images as textures included. The row's scroll position is kept
    // for when its cards are made again; a row holding the focus keeps its cards.
    property bool nearView: true
    property bool farFromView: false
    property bool cardsMade: false
    property real keptContentX: -1
    // Both follow the page's scroll position, and a long step (a page down, a fast flick) moves
    // both at once in either order: the row is let go by whichever of them changes last.
    onNearViewChanged: nearView ? cardsMade = true : releaseCardsWhenFar()
    onFarFromViewChanged: releaseCardsWhenFar()
    Component.onCompleted: if (nearView) cardsMade = true
    function releaseCardsWhenFar() {
        if (!farFromView || nearView || !cardsMade || rowNode.activeFocus)
            return
        keptContentX = list.contentX
        cardsMade = false
    }

    property int focusedIndex: 0
    readonly property int count: model ? model.count : 0
    readonly property string hubKey: hub && hub.key ? hub.key : ""
    readonly property var layout: GridSizeCalculator.hubRow(width, SettingsProvider.libraryDensity,
                                                           model ? model.wideLayout : false)
    // Room above and below each card inside the row: the focused card grows (and its ring
    // with it) by a few pixels, which the row's clip must not cut.
    readonly property int ringRoom: 5
    property real longPressProgress: 0
    property bool selectPressed: false
    property bool longPressTriggered: false
    property int progressTicks: 0

    implicitHeight: header.height + (count > 0 ? layout.rowHeight : emptyText.implicitHeight + 16)

    onCountChanged: if (focusedIndex > Math.max(0, count - 1)) focusedIndex = Math.max(0, count - 1)
    onModelChanged: if (model) model.mixedHubContext = Qt.binding(() => model.mixed)
    onMoreRequested: ListNavigation.openHub(hub, model)

    function requestFocusAt(index) {
        if (count === 0)
            return
        focusedIndex = Math.max(0, Math.min(count - 1, index))
        storeIndex(focusedIndex)
        scrollToIndex(focusedIndex)
        rowNode.forceActiveFocus()
    }
    function requestFocusFromMemory() { requestFocusAt(rememberedIndex()) }
    // The card shown for `index` (null while it is not made), e.g. to place a menu over it.
    function cardAt(index) { return list.itemAtIndex(index) }

    // The index last used in this hub, kept process-wide by HubFocusMemory where the focus
    // system provides it, else by the row itself.
    property int lastStoredIndex: 0
    function storeIndex(index) {
        lastStoredIndex = index
        if (typeof HubFocusMemory !== "undefined") HubFocusMemory.setForHub(hubKey, index)
    }
    function rememberedIndex() {
        if (typeof HubFocusMemory !== "undefined") return HubFocusMemory.getForHub(hubKey, count)
        return Math.max(0, Math.min(count - 1, lastStoredIndex))
    }

    function scrollToIndex(index) {
        if (!list.visible || layout.itemExtent <= 0)
            return
        const maxExtent = Math.max(0, list.contentWidth + list.leftMargin + list.rightMargin - list.width)
        scrollAnimation.to = GridSizeCalculator.scrollTarget(index, layout.itemExtent, list.width, maxExtent) - list.leftMargin
        scrollAnimation.restart()
    }
    function restoreContentX(x) {
        if (list.model)
            list.contentX = x
    }
    function moveTo(index) {
        focusedIndex = index
        storeIndex(index)
        scrollToIndex(index)
    }
    function cancelHold() {
        holdTimer.stop()
        progressTimer.stop()
        selectPressed = false
        longPressTriggered = false
        longPressProgress = 0
    }

    // Whether the row is drawn: far down a page of many rows it is not, as nothing of it can
    // show there. The renderer keeps no batch for rows out of sight, which it otherwise keeps
    // for every row's texts (the rows between them break every batch).
    readonly property bool drawn: nearView || cardsMade

    // Header: icon, title, the server's name, the chevron when the hub has more.
    Item {
        id: header
        width: parent.width
        height: 40
        visible: hubSection.drawn
        Rectangle {
            anchors.fill: headerRow
            anchors.margins: -4
            radius: MonoTokens.radiusSm
            color: headerArea.containsMouse && hubSection.hub.more ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
        }
        Row {
            id: headerRow
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            AppIcon { icon: hubSection.icon; size: 24; anchors.verticalCenter: parent.verticalCenter }
            Item { width: hubSection.icon !== 0 ? 8 : 0; height: 1 }
            Text {
                textFormat: Text.PlainText
                objectName: "hubTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: hubSection.hub.title || ""
                color: MonoTokens.text
                font.pixelSize: Theme.textTheme.titleLarge.pixelSize
                font.weight: Theme.textTheme.titleLarge.weight
                elide: Text.ElideRight
                width: Math.min(implicitWidth, hubSection.width - 120)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "hubServerName"
                visible: hubSection.showServerName && !!hubSection.hub.serverName
                anchors.verticalCenter: parent.verticalCenter
                text: "  •  " + (hubSection.hub.serverName || "")
                color: Theme.colorScheme.primary
                opacity: 0.7
                font.pixelSize: Theme.textTheme.titleMedium.pixelSize
                font.weight: Theme.textTheme.titleMedium.weight
            }
            Item { width: hubSection.hub.more ? 4 : 0; height: 1 }
            AppIcon {
                objectName: "hubMore"
                visible: !!hubSection.hub.more
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE5CC
                size: 20
                mirrorInRtl: true
            }
        }
        MouseArea {
            id: headerArea
            anchors.fill: headerRow
            enabled: !!hubSection.hub.more
            hoverEnabled: true
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: hubSection.moreRequested()
        }
    }

    Text {
        textFormat: Text.PlainText
        id: emptyText
        objectName: "hubEmpty"
        visible: hubSection.count === 0 && hubSection.drawn
        anchors.top: header.bottom
        x: 16
        text: Translations.t.messages.noItemsAvailable
        color: "grey"
        font.pixelSize: Theme.textTheme.bodySmall.pixelSize
    }

    // The row's one focus node.
    Item {
        id: rowNode
        objectName: "hubRow_" + hubSection.hubKey
        anchors.top: header.bottom
        width: parent.width
        height: hubSection.layout.rowHeight
        visible: hubSection.count > 0
        focus: true
        activeFocusOnTab: hubSection.count > 0

        onActiveFocusChanged: {
            if (activeFocus)
                return
            hubSection.cancelHold()
            hubSection.releaseCardsWhenFar()
        }

        Keys.onPressed: (event) => hubSection.keyPressed(event)
        Keys.onReleased: (event) => hubSection.keyReleased(event)

        // Under the pointer, arrows scroll the row by most of its width.
        HorizontalScrollWithArrows {
            id: arrows
            anchors.fill: parent
            flickable: list
            scrollFraction: 0.8

            ListView {
                id: list
                objectName: "hubList"
                anchors.fill: parent
                orientation: ListView.Horizontal
                leftMargin: 12
                rightMargin: 12
                // The row clips its cards (scrolled ones must not show beside it); the room a focused
                // card's grown ring needs above and below lies inside each slot, as a horizontal
                // list places its cards at its top whatever its top margin says.
                clip: true
                interactive: true
                boundsBehavior: Flickable.StopAtBounds
                // Cards are made once the row has its width (their size follows it) and has come
                // near the view; a row focused before then shows its focused card once they are.
                model: hubSection.width > 0 && hubSection.cardsMade ? hubSection.model : null
                onModelChanged: {
                    if (!model)
                        return
                    if (hubSection.keptContentX >= 0) {
                        // Cards made again: back to where the row was scrolled (once laid out).
                        Qt.callLater(hubSection.restoreContentX, hubSection.keptContentX)
                        hubSection.keptContentX = -1
                    }
                    if (rowNode.activeFocus)
                        Qt.callLater(hubSection.scrollToIndex, hubSection.focusedIndex)
                }
                cacheBuffer: hubSection.layout.itemExtent * 2
                reuseItems: true
                delegate: Item {
                    id: slot
                    required property var card
                    required property int index
                    readonly property bool isFocused: rowNode.activeFocus && index === hubSection.focusedIndex
                    readonly property Item body: mediaCard
                    width: hubSection.layout.itemExtent
                    height: list.height

                    // The focus look comes from the row: the card has no focus node of its own.
                    FocusableCard {
                        id: focusCard
                        x: 2
                        y: hubSection.ringRoom
                        width: hubSection.layout.cardWidth
                        height: parent.height - 2 * hubSection.ringRoom
                        isFocused: slot.isFocused
                        onTap: function() {
                            hubSection.focusedIndex = slot.index
                            hubSection.storeIndex(slot.index)
                            rowNode.forceActiveFocus()
                            mediaCard.handleTap()
                        }
                        onLongPress: function() { mediaCard.showContextMenu() }

                        MediaCard {
                            id: mediaCard
                            objectName: "hubCard_" + slot.index
                            width: hubSection.layout.cardWidth
                            height: focusCard.height
                            card: slot.card
                            cardWidth: hubSection.layout.cardWidth
                            artworkHeight: hubSection.layout.artworkHeight
                            forceGridMode: true
                            rankNumber: hubSection.showRankNumbers ? slot.index + 1 : 0
                            onActivated: hubSection.itemActivated(slot.index)
                            onContextMenuRequested: hubSection.contextMenuRequested(slot.index)
                        }
                    }

                }

                // The hold ring over the focused card while select is held: one per row, made only
                // while a hold runs.
                Loader {
                    readonly property Item slot: hubSection.longPressProgress > 0 ? list.itemAtIndex(hubSection.focusedIndex) : null
                    active: slot !== null && slot.isFocused
                    parent: list.contentItem
                    x: slot ? slot.x + 2 : 0
                    y: slot ? slot.y + hubSection.ringRoom : 0
                    z: 2
                    width: hubSection.layout.cardWidth
                    height: hubSection.layout.artworkHeight
                    sourceComponent: Item {
                        objectName: "hubHoldRing"
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: "transparent"
                            border.width: 3
                            border.color: Qt.rgba(Theme.colorScheme.primary.r, Theme.colorScheme.primary.g,
                                                  Theme.colorScheme.primary.b, 0.6)
                        }
                        Rectangle {
                            anchors { top: parent.top; right: parent.right; margins: 8 }
                            width: 32; height: 32; radius: 16
                            color: Qt.rgba(0, 0, 0, 0.7)
                            HoldRing {
                                anchors.centerIn: parent
                                value: hubSection.longPressProgress
                            }
                        }
                    }
                }

                NumberAnimation {
                    id: scrollAnimation
                    target: list
                    property: "contentX"
                    duration: 150
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    Timer {
        id: holdTimer
        interval: 500
        onTriggered: {
            if (!hubSection.selectPressed)
                return
            hubSection.longPressTriggered = true
            progressTimer.stop()
            hubSection.longPressProgress = 0
            // The coming key-up must not count as a press in the menu.
            BackKeys.suppressNextSelectKeyUp()
            hubSection.contextMenuRequested(hubSection.focusedIndex)
        }
    }
    Timer {
        id: progressTimer
        interval: 16
        repeat: true
        onTriggered: {
            if (!hubSection.selectPressed) {
                stop()
                return
            }
            hubSection.progressTicks += 1
            hubSection.longPressProgress = Math.min(1, hubSection.progressTicks / 31.25)
        }
    }

    function keyPressed(event) {
        if (BackKeys.isSelectKey(event.key)) {
            event.accepted = true
            if (event.isAutoRepeat || selectPressed)
                return
            selectPressed = true
            longPressTriggered = false
            longPressProgress = 0
            progressTicks = 0
            progressTimer.restart()
            holdTimer.restart()
            return
        }
        if (typeof onBack === "function" && BackKeys.handleBackKeyAction(event, false, onBack))
            return
        if (count === 0) {
            event.accepted = false
            return
        }
        event.accepted = true
        if (event.key === Qt.Key_Left) {
            if (focusedIndex === 0) {
                if (typeof onNavigateLeft === "function") onNavigateLeft()
            } else {
                moveTo(focusedIndex - 1)
            }
        } else if (event.key === Qt.Key_Right) {
            if (focusedIndex < count - 1) moveTo(focusedIndex + 1)
        } else if (event.key === Qt.Key_Up) {
            const handled = typeof onVerticalNavigation === "function" && onVerticalNavigation(true)
            if (!handled && typeof onNavigateUp === "function") onNavigateUp()
        } else if (event.key === Qt.Key_Down) {
            if (typeof onVerticalNavigation === "function") onVerticalNavigation(false)
        } else if (BackKeys.isContextMenuKey(event.key)) {
            contextMenuRequested(focusedIndex)
        } else {
            event.accepted = false
        }
    }

    function keyReleased(event) {
        if (BackKeys.isSelectKey(event.key)) {
            event.accepted = true
            if (event.isAutoRepeat)
                return
            // Nobody else took the key-up the hold armed against: it ends here.
            BackKeys.consumeSelectIfSuppressed(event, true)
            const pending = holdTimer.running
            holdTimer.stop()
            progressTimer.stop()
            if (!longPressTriggered && pending && selectPressed)
                itemActivated(focusedIndex)
            selectPressed = false
            longPressTriggered = false
            longPressProgress = 0
            return
        }
        if (typeof onBack === "function") BackKeys.handleBackKeyAction(event, true, onBack)
    }
}
