import QtQuick
import Orbel

// The top of the home page: one large page per Continue Watching item (backdrop, logo or
// title, facts, summary, play button), advancing by itself with a progress mark under the
// current page's dot. Left and right move between pages, select plays, up goes to the app bar,
// down to the first row; a tap opens the item's page. It draws no focus highlight.
FocusScope {
    id: carousel
    objectName: "heroCarousel"

    required property HomeScreenState controller
    readonly property HeroCarouselState hero: controller.hero
    // The home page's vertical scroll offset (for the parallax).
    property real scrollOffset: 0
    // function(action): the page carries out "firstRow", "appBar" and "sidebar".
    property var onNavigate: null
    // The item menu of page `index`, over `anchor`: at (x, y) of it by pointer, else centred.
    signal menuRequested(int index, Item anchor, bool byKeyboard, real x, real y)
    readonly property bool wide: (Window.width > 0 ? Window.width : width) >= 900
    property bool restoring: false
    // Whether the carousel lies near the visible part of the page, and whether it lies far from
    // it. Far down the page it lets go of its backdrop (a window-sized texture) and logo, and
    // takes them again from the caches once it comes near; between the two it keeps them. A long
    // scroll step changes both at once in either order: whichever changes last decides.
    property bool nearView: true
    property bool farFromView: false
    property bool keepsArtwork: true
    onNearViewChanged: keepsArtwork = nearView || !farFromView && keepsArtwork
    onFarFromViewChanged: keepsArtwork = nearView || !farFromView && keepsArtwork

    function movePage(index, duration) {
        if (index < 0 || index >= pages.count) return
        pages.highlightMoveDuration = duration
        pages.currentIndex = index
    }

    Connections {
        target: carousel.hero
        function onAnimateToPage(index, durationMs) { carousel.movePage(index, durationMs) }
        function onCountChanged() { pages.followCount() }
    }

    ListView {
        id: pages
        objectName: "heroPages"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Only the page in view is built (and the one sliding in): a page is a window-sized
        // backdrop, held as a texture. The pages beside it, which only touch the view's edges
        // while it rests, count as outside it.
        cacheBuffer: 0
        displayMarginBeginning: -1
        displayMarginEnd: -1
        highlightMoveDuration: 300
        onCurrentIndexChanged: if (!carousel.restoring) carousel.hero.pageChanged(currentIndex)
        // One page per item, set here rather than bound: a new model resets the view's current
        // page, which is not a page the user reached, and the page the state holds is kept.
        function followCount() {
            if (model === carousel.hero.count) return
            carousel.restoring = true
            model = carousel.hero.count
            currentIndex = Math.min(carousel.hero.currentIndex, count - 1)
            positionViewAtIndex(currentIndex, ListView.Beginning)
            carousel.restoring = false
        }
        Component.onCompleted: {
            followCount()
            carousel.hero.attached = true
        }
        Component.onDestruction: carousel.hero.attached = false

        delegate: HeroPage {
            id: pageView
            width: pages.width
            height: pages.height
            page: carousel.controller.heroPages[index] || ({})
            wide: carousel.wide
            keepsArtwork: carousel.keepsArtwork
            scrollOffset: carousel.scrollOffset
            onTapped: carousel.controller.openHeroItem(index)
            onPlay: carousel.controller.playHeroItem(index)
            onMenuRequested: (x, y) => carousel.menuRequested(index, pageView, false, x, y)
        }
    }

    // In the last second before an auto-advance the next page's backdrop is loaded here, unseen,
    // at the page's size (the same image), so the page shows it as it slides in.
    PlexOptimizedImage {
        readonly property bool due: carousel.keepsArtwork && carousel.hero.autoScrollRunning && carousel.hero.indicatorProgress >= 0.875
                                    && pages.count > 1
        readonly property var page: due ? carousel.controller.heroPages[(pages.currentIndex + 1) % pages.count] || ({})
                                        : ({})
        objectName: "heroNextBackdrop"
        visible: false
        width: pages.width
        height: pages.height
        serverId: page.serverId || ""
        imagePath: page.backdropUrl || page.artPath || ""
        imageType: page.backdropUrl ? "art" : (page.artKind || "art")
        fallbackIcon: 0
        cornerColor: "transparent"
    }

    // The fade into the page below.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        y: parent.height - 48
        height: 80
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
            GradientStop { position: 0.6; color: Theme.background }
        }
    }

    // Pause toggle and dots, centred 13 left of the carousel's centre.
    Item {
        x: -26
        width: parent.width + 26
        height: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: parent.height
            spacing: 0
            AppIcon {
                objectName: "heroPauseToggle"
                anchors.verticalCenter: parent.verticalCenter
                icon: carousel.hero.isAutoScrollPaused ? 0xE037 : 0xE034
                size: 18
                color: Theme.colorScheme.onSurface
                Accessible.name: (carousel.hero.isAutoScrollPaused ? Translations.t.discover.play
                                                                   : Translations.t.discover.pause) + " auto-scroll"
                MouseArea { anchors.fill: parent; onClicked: carousel.hero.togglePause() }
            }
            Item { width: 8; height: 1 }
            Repeater {
                model: carousel.hero.count > 0 ? carousel.hero.dotEnd - carousel.hero.dotStart + 1 : 0
                delegate: Item {
                    readonly property int dotIndex: carousel.hero.dotStart + index
                    readonly property bool current: dotIndex === carousel.hero.currentIndex
                    readonly property real dotSize: carousel.hero.dotSize(dotIndex)
                    anchors.verticalCenter: parent.verticalCenter
                    width: (current ? dotSize * 3 : dotSize) + 8
                    height: dotSize
                    Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                    Rectangle {
                        objectName: "heroDot"
                        x: 4
                        width: parent.width - 8
                        height: parent.height
                        radius: height / 2
                        color: Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                       Theme.colorScheme.onSurface.b, 0.4)
                        Rectangle {
                            visible: current
                            height: parent.height
                            radius: height / 2
                            width: dotSize + 2 * dotSize * carousel.hero.indicatorProgress
                            color: Theme.colorScheme.onSurface
                        }
                    }
                }
            }
        }
    }

    Keys.onPressed: (event) => {
        const action = carousel.controller.heroKeyAction(event.key)
        if (action === "") return
        event.accepted = true
        if (action === "previous") carousel.movePage(pages.currentIndex - 1, 300)
        else if (action === "next") carousel.movePage(pages.currentIndex + 1, 300)
        else if (action === "play") carousel.controller.playHeroItem(carousel.hero.currentIndex)
        else if (action === "menu") carousel.menuRequested(carousel.hero.currentIndex, carousel, true, 0, 0)
        else if (action !== "none" && typeof carousel.onNavigate === "function") carousel.onNavigate(action)
    }
}
