import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The home tab: the carousel over Continue Watching at the top, then the Continue Watching row,
// the hubs of every server with the trending rows after the first recently-added movie hub,
// and the app bar floating over the top. Everything is reachable with arrows and select.
FocusScope {
    id: home
    objectName: "homeScreen"

    readonly property alias controller: homeState
    // Run when the user leaves the left edge (focus to the side rail).
    property var onLeftEdge: null
    // How far above and below the view rows have their cards made, and beyond which they let
    // them go again (far enough past the first that a row scrolled to and fro is not remade).
    readonly property real rowMargin: 250
    readonly property real rowReleaseMargin: 2 * rowMargin

    HomeScreenState { id: homeState }

    function toSidebar() { if (typeof home.onLeftEdge === "function") home.onLeftEdge() }
    function focusHero() {
        if (carouselLoader.item) {
            carouselLoader.item.forceActiveFocus()
            return true
        }
        return false
    }
    function scrollToTop() {
        scrollAnimation.to = 0
        scrollAnimation.restart()
    }
    function focusRow(position) {
        const row = rows.itemAt(position)
        if (!row) return false
        row.requestFocusFromMemory()
        return true
    }
    // The first place focus goes: the carousel, else the first row, else the app bar.
    function focusDefault() {
        if (focusHero()) return
        if (!homeState.isLoadingOnDeck && !homeState.errorMessage && focusRow(0)) return
        appBar.focusButton("refresh")
    }
    function verticalMove(position, up) {
        const move = homeState.verticalNavigation(position, up)
        if (move.kind === "hero") {
            if (!focusHero()) appBar.focusButton("refresh")
            home.scrollToTop()
            return true
        }
        if (move.kind === "stay") return true
        if (move.kind === "row") return home.focusRow(move.row)
        return false
    }
    // The item menu of card `index` of a row; by keyboard it opens over the card's centre, by
    // pointer where the pointer asked for it.
    function openRowMenu(row, handle, isContinueWatching, index) {
        const card = row.cardAt(index) || row
        const body = card.body || null
        const byKeyboard = InputModeTracker.isKeyboardMode
        homeState.noteMenuItem(handle, index)
        itemMenu.isInContinueWatching = isContinueWatching
        if (!byKeyboard) {
            if (body) {
                const point = body.takeMenuPoint()
                itemMenu.storeTapPosition(body, point.x, point.y)
            } else {
                itemMenu.storeTapPosition(card, card.width / 2, card.height / 2)
            }
        }
        itemMenu.showForModel(row.model, index, card, byKeyboard)
    }
    function ensureVisible(item) {
        // Where the rows are now: a change above them (the carousel coming or going) moves
        // them only at the next layout pass, and a focus move in the same turn would scroll
        // to where they were.
        rowsColumn.forceLayout()
        column.forceLayout()
        const top = item.mapToItem(column, 0, 0).y
        const bottom = top + item.height
        // Judged from where the page is going: a scroll still under way (keys pressed quickly)
        // would otherwise carry on past a row that is in view only now.
        const going = scrollAnimation.running ? scrollAnimation.to : page.contentY
        let target = going
        if (top - 72 < target) target = Math.max(0, top - 72)
        else if (bottom > target + page.height) target = bottom - page.height + 16
        target = Math.max(0, Math.min(target, page.contentHeight - page.height))
        if (target !== going) {
            scrollAnimation.to = target
            scrollAnimation.restart()
        }
    }

    // The carousel coming or going moves every row: the focused one stays in view.
    function keepFocusedRowInView() {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row && row.activeFocus) {
                home.ensureVisible(row)
                return
            }
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Flickable {
        id: page
        objectName: "homePage"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        NumberAnimation {
            id: scrollAnimation
            target: page
            property: "contentY"
            duration: 200
            easing.type: Easing.OutCubic
        }

        Column {
            id: column
            width: page.width

            Loader {
                id: carouselLoader
                width: column.width
                active: homeState.showHero
                onActiveChanged: Qt.callLater(home.keepFocusedRowInView)
                height: active ? Math.round((home.Window.height > 0 ? home.Window.height : home.height) * 0.75) : 0
                sourceComponent: HeroCarousel {
                    controller: homeState
                    scrollOffset: page.contentY
                    // The same margins as the rows'.
                    nearView: page.contentY < height + home.rowMargin
                    farFromView: page.contentY > height + home.rowReleaseMargin
                    onNavigate: (action) => {
                        if (action === "firstRow") home.focusRow(0)
                        else if (action === "appBar") appBar.focusButton("refresh")
                        else if (action === "sidebar") home.toSidebar()
                    }
                    onMenuRequested: (index, anchor, byKeyboard, x, y) => {
                        homeState.noteMenuItem(0, index)
                        itemMenu.isInContinueWatching = true
                        if (!byKeyboard) itemMenu.storeTapPosition(anchor, x, y)
                        itemMenu.show(homeState.heroItem(index), anchor, byKeyboard)
                    }
                }
                // The carousel takes focus when it is first shown, unless the user has already
                // moved somewhere inside the home (a row, the app bar) while it was loading.
                onLoaded: {
                    const homeHoldsItself = !home.activeFocus || home.Window.activeFocusItem === home
                    if (!homeHoldsItself) return
                    carouselLoader.focus = true
                    if (home.activeFocus) home.focusHero()
                }
            }
            Item {
                width: 1
                height: carouselLoader.active ? 0 : 56 + 16
            }

            BusyIndicator {
                objectName: "homeSpinner"
                visible: homeState.isLoadingOnDeck
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                height: visible ? Math.max(120, page.height - carouselLoader.height - 72) : 0
            }

            // The servers whose rows are missing because they do not answer.
            Text {
                objectName: "homeUnreachable"
                visible: text.length > 0 && !homeState.isLoadingOnDeck
                text: homeState.unreachableText
                textFormat: Text.PlainText
                x: 24
                width: column.width - 48
                // The space around the lines comes from the text's own padding: a height bound to
                // its implicit height makes the text lay itself out again, in a loop.
                topPadding: 8
                bottomPadding: 8
                wrapMode: Text.Wrap
                color: MonoTokens.textMuted
                font.pixelSize: 14
            }

            ErrorStateWidget {
                objectName: "homeError"
                visible: !homeState.isLoadingOnDeck && homeState.errorMessage.length > 0
                width: column.width
                height: visible ? Math.max(implicitHeight, page.height - carouselLoader.height - 72) : 0
                message: homeState.errorMessage
                retryLabel: homeState.hasNoServers ? Translations.t.discover.switchProfile : Translations.t.common.retry
                onRetry: () => homeState.hasNoServers ? homeState.openProfiles() : homeState.startLoadContent()
            }

            Column {
                id: rowsColumn
                objectName: "homeRows"
                width: column.width
                visible: !homeState.isLoadingOnDeck && homeState.errorMessage.length === 0
                spacing: 8

                Repeater {
                    id: rows
                    model: homeState.rows
                    delegate: HubSection {
                        id: rowView
                        required property int index
                        required property int handle
                        required property MediaItemModel items
                        required property bool isContinueWatching
                        required hub
                        required icon
                        required showServerName
                        required showRankNumbers
                        isInContinueWatching: isContinueWatching
                        objectName: "homeRow_" + (hub.key || "")
                        width: rowsColumn.width
                        model: items
                        // Cards are made for rows within a margin of the page's view (a row
                        // the column has not placed yet is nowhere).
                        nearView: {
                            if (index > 0 && y === 0)
                                return false
                            const top = rowsColumn.y + y
                            return top < page.contentY + page.height + home.rowMargin && top + height > page.contentY - home.rowMargin
                        }
                        // ... and let go of beyond the wider margin.
                        farFromView: {
                            if (index > 0 && y === 0)
                                return false
                            const top = rowsColumn.y + y
                            return top > page.contentY + page.height + home.rowReleaseMargin
                                   || top + height < page.contentY - home.rowReleaseMargin
                        }
                        onVerticalNavigation: (up) => home.verticalMove(index, up)
                        onNavigateUp: index === 0 ? (() => { if (!home.focusHero()) appBar.focusButton("refresh"); home.scrollToTop() }) : null
                        onNavigateLeft: () => home.toSidebar()
                        onItemActivated: (i) => homeState.openRowItem(handle, i)
                        onContextMenuRequested: (i) => home.openRowMenu(rowView, handle, isContinueWatching, i)
                        onActiveFocusChanged: if (activeFocus) home.ensureVisible(rowView)
                    }
                }

                // Placeholder rows while no hub is known yet.
                Repeater {
                    model: homeState.isLoadingHubs && homeState.hubCount === 0 ? 3 : 0
                    delegate: Column {
                        x: 16
                        spacing: 12
                        SkeletonLoader { width: 200; height: 24 }
                        Row {
                            spacing: 12
                            Repeater {
                                model: 5
                                delegate: SkeletonLoader { width: 140; height: 200 }
                            }
                        }
                    }
                }

                StateMessageWidget {
                    objectName: "homeEmpty"
                    visible: homeState.onDeckCount === 0 && homeState.hubCount === 0 && !homeState.isLoadingHubs
                    width: column.width
                    height: visible ? Math.max(implicitHeight, page.height - carouselLoader.height - 96) : 0
                    icon: 0xE404
                    iconColor: "grey"
                    message: Translations.t.discover.noContentAvailable
                    subtitle: Translations.t.discover.addMediaToLibraries
                    offersAction: false
                }
            }

            Item { width: 1; height: 24 }
        }
    }

    // The item menu of every card and carousel page. What its actions change comes back here:
    // the item is fetched again from its own server, a removal from Continue Watching reloads
    // that row, and an item gone from the server reloads the page.
    MediaContextMenu {
        id: itemMenu
        objectName: "homeItemMenu"
        onRefreshRequested: (ratingKey) => homeState.menuItemChanged(ratingKey)
        onRemovedFromContinueWatching: homeState.startRefreshContinueWatching()
        onListRefreshRequested: homeState.startLoadContent()
    }

    HomeAppBar {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        controller: homeState
        // Solid before the carousel's dots or the first row reach the band. Without a carousel
        // it is solid from the start: its dark scrim, meant for artwork, would lie over the
        // page's own colour (and the light theme's pale buttons on it).
        solid: {
            const hero = carouselLoader.height
            if (hero <= 0) return 1
            return Math.max(0, Math.min(1, (page.contentY - (hero - appBar.height - 140)) / 60))
        }
        onNavigate: (action) => {
            if (action === "hero") home.focusDefault()
            else if (action === "sidebar") home.toSidebar()
        }
    }

    // The platform's animation preference for the carousel; read once the view is attached.
    Component.onCompleted: homeState.hero.dependenciesChanged(false)
    // Focus on the screen itself (no carousel to hold it): the first key finds a place.
    Keys.onPressed: (event) => {
        if (!home.activeFocus || event.key === Qt.Key_Escape || BackKeys.isBackKey(event.key)) return
        if (event.key === Qt.Key_Left) home.toSidebar()
        else home.focusDefault()
        event.accepted = true
    }
}
