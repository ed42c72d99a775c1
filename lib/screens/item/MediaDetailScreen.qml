import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The item page of a movie, show or episode: a backdrop with the title or logo, fact chips,
// ratings and the action block, then the episode header, overview, the season's other
// episodes, the seasons, cast, extras, studio and content rating. Up and down move between
// the play button, its row of small buttons, the overview, seasons, cast and extras headings;
// back closes the page with whether anything on it changed.
FocusScope {
    id: page
    objectName: "mediaDetailScreen"

    // Route arguments.
    property var item: null
    property bool isOffline: false

    readonly property alias controller: controller
    readonly property var d: controller.details
    readonly property real seasonWidth: controller.seasonCardWidthFor(width)
    readonly property real seasonPictureHeight: (seasonWidth - 16) * 1.5

    MediaDetailController {
        id: controller
        isOffline: page.isOffline
        item: page.item
        view: page
        onScrollToEpisode: (i) => episodesList.positionViewAtIndex(i, ListView.Center)
    }
    Component.onCompleted: controller.start()

    MediaContextMenu {
        id: seasonMenu
        onRefreshRequested: controller.seasonChanged()
        onListRefreshRequested: controller.reloadSeasons()
    }


    Keys.onReleased: (event) => BackKeys.handleBackKeyNavigation(page, event, true, controller.watchStateChanged)
    Keys.onPressed: (event) => BackKeys.handleBackKeyNavigation(page, event, false, controller.watchStateChanged)

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Loading: a plain page with a spinner; a failed fetch says why, with Retry.
    Item {
        anchors.fill: parent
        visible: controller.isLoading || controller.loadError.length > 0
        CustomAppBar { width: parent.width; title: "" }
        ProgressRing { anchors.centerIn: parent; running: parent.visible && controller.isLoading; visible: controller.isLoading }
        ErrorStateWidget {
            objectName: "detailLoadError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            visible: !controller.isLoading && controller.loadError.length > 0
            message: controller.loadError
            retryLabel: Translations.t.common.retry
            onRetry: () => controller.retryLoad()
        }
    }

    function focusTarget(name) {
        if (name === "playButton" || name === "actions") {
            scrollAnim.to = 0
            scrollAnim.restart()
            if (name !== "actions" || !stepAction(null, 1)) playButton.forceActiveFocus()
        } else if (name === "overview") {
            overviewHeading.forceActiveFocus(); scrollIntoView(overviewHeading)
        } else if (name === "seasons") {
            if (seasonsRow.visible) seasonsRow.forceActiveFocus()
            scrollIntoView(seasonsHeading)
        } else if (name === "cast") {
            castHeading.forceActiveFocus(); scrollIntoView(castHeading)
        } else if (name === "extras") {
            extrasHeading.forceActiveFocus(); scrollIntoView(extrasHeading)
        }
    }
    // Focuses the shown, enabled small button `delta` steps from `from` (from the play button
    // when null); false when there is none that way.
    function stepAction(from, delta) {
        const buttons = []
        for (let i = 0; i < actionRow.children.length; ++i) {
            const b = actionRow.children[i]
            if (b.visible && b.enabled && b.activeFocusOnTab) buttons.push(b)
        }
        const at = from === null ? (delta > 0 ? -1 : buttons.length) : buttons.indexOf(from)
        const next = buttons[at + delta]
        if (!next) return false
        next.forceActiveFocus()
        return true
    }
    // Up and down between the page's focus targets; the key is passed on when nothing moves.
    function moveFocus(from, event) {
        if (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        const next = controller.nextFocus(from, event.key === Qt.Key_Down)
        if (next === "")
            return
        event.accepted = true
        if (next !== from)
            focusTarget(next)
    }
    function scrollIntoView(target) {
        const y = target.mapToItem(scroller.contentItem, 0, 0).y
        let to = scroller.contentY
        if (y < scroller.contentY + 60) to = Math.max(0, y - 80)
        else if (y + target.height + 200 > scroller.contentY + scroller.height)
            to = Math.min(scroller.contentHeight - scroller.height, y + target.height + 200 - scroller.height)
        scrollAnim.to = Math.max(0, to)
        scrollAnim.restart()
    }

    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors.fill: parent
        visible: !controller.isLoading && controller.loadError.length === 0
        contentHeight: body.height + 32
        // The play button takes the keys when the loaded page is first shown, also when it was
        // opened with the pointer (Enter then starts it; its ring shows only in keyboard mode);
        // shown again under a closed page (a season's) the focus stays where it was left.
        property bool shownSinceLoad: false
        onVisibleChanged: {
            if (!visible || shownSinceLoad) return
            shownSinceLoad = true
            playButton.forceActiveFocus()
        }
        Connections {
            target: controller
            function onChanged() { if (controller.isLoading) scroller.shownSinceLoad = false }
        }
        boundsBehavior: Flickable.StopAtBounds
        NumberAnimation { id: scrollAnim; target: scroller; property: "contentY"; duration: 200; easing.type: Easing.OutCubic }

        Column {
            id: body
            width: scroller.width

            // Hero: backdrop, scrim and the title block over its lower part.
            Item {
                id: hero
                width: parent.width
                height: Math.max(page.height * 0.6, heroContent.height + 120)
                PlexOptimizedImage {
                    id: backdrop
                    objectName: "backdrop"
                    anchors.fill: parent
                    visible: controller.tmdbBackdropUrl.length === 0
                    serverId: page.d.serverId || ""
                    imagePath: page.d.art || page.d.thumb || ""
                    imageType: page.d.art ? "art" : "poster"
                    localFilePath: page.d.localBackdrop || ""
                    offline: controller.isOffline
                    fallbackIcon: 0
                }
                // Through the image provider, which loads only web and server addresses.
                PlexOptimizedImage {
                    objectName: "tmdbBackdrop"
                    anchors.fill: parent
                    visible: controller.tmdbBackdropUrl.length > 0
                    serverId: page.d.serverId || ""
                    imagePath: controller.tmdbBackdropUrl
                    imageType: "art"
                    fallbackIcon: 0
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.bottomMargin: -1
                    gradient: Gradient {
                        GradientStop { position: 0.3; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
                        GradientStop { position: 0.8; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.9) }
                        GradientStop { position: 1.0; color: Theme.background }
                    }
                }
                // A scrim in the page's colour behind the title block, so its text keeps its
                // contrast (4.5:1 and more) over any artwork, light or dark.
                Rectangle {
                    objectName: "heroScrim"
                    anchors.fill: parent
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.85) }
                        GradientStop { position: 0.6; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.7) }
                        GradientStop { position: 1.0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
                    }
                }
                Column {
                    id: heroContent
                    x: 32
                    width: parent.width - 64
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 16
                    spacing: 14

                    Item {
                        width: parent.width
                        height: logo.visible ? 120 : titleText.height
                        Text {
                            textFormat: Text.PlainText
                            id: titleText
                            objectName: "detailTitle"
                            visible: !logo.visible || logo.status !== Image.Ready
                            // Within the scrim's strong part.
                            width: Math.min(parent.width, hero.width * 0.55)
                            text: page.d.title || ""
                            color: MonoTokens.text
                            opacity: logo.visible && logo.status === Image.Loading ? 0.3 : 1
                            font.pixelSize: Theme.textTheme.displaySmall ? Theme.textTheme.displaySmall.pixelSize : 36
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Image {
                            id: logo
                            visible: !!page.d.clearLogo && status !== Image.Error
                            width: 400; height: 120
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: Image.AlignLeft
                            asynchronous: true
                            source: !page.d.clearLogo ? ""
                                    : controller.isOffline ? ArtworkSource.localSource(page.d.localLogo || "")
                                    : ArtworkSource.source(page.d.serverId || "", page.d.clearLogo, "logo", 400, 120, false, page)
                        }
                    }

                    Flow {
                        objectName: "factChips"
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: page.d.facts || []
                            Chip { text: modelData }
                        }
                        Repeater {
                            model: controller.formatBadges
                            FormatBadge { entry: modelData }
                        }
                    }

                    Flow {
                        visible: (page.d.ratings || []).length > 0
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: page.d.ratings || []
                            Chip {
                                text: modelData.text
                                picture: modelData.picture ? "qrc:/orbel/assets/ratings/" + modelData.picture : ""
                                glyph: modelData.icon
                            }
                        }
                    }

                    // The action block: play, then the small buttons.
                    FilledButton {
                        id: playButton
                        objectName: "playButton"
                        width: 300
                        height: 48
                        text: controller.playButtonLabel
                        iconGlyph: controller.playButtonIcon
                        font.pixelSize: 16
                        focus: true
                        onClicked: controller.play()
                        Keys.onPressed: (event) => {
                            // The small buttons lie under its left end: right steps into them.
                            if (event.key === Qt.Key_Right) event.accepted = page.stepAction(null, 1)
                            else page.moveFocus("playButton", event)
                        }
                        FocusRing { shown: playButton.showFocus; cornerRadius: 24 }
                    }
                    Row {
                        id: actionRow
                        objectName: "actionRow"
                        spacing: 8
                        ActionButton {
                            objectName: "shuffleButton"
                            visible: !!page.d.canShuffle
                            glyph: 0xE043
                            tip: Translations.t.tooltips.shufflePlay
                            onActivated: controller.shuffle()
                        }
                        ActionButton {
                            objectName: "downloadButton"
                            visible: !controller.isOffline
                            glyph: controller.downloadButton.icon || 0
                            tip: controller.downloadButton.tooltip || ""
                            enabled: !!controller.downloadButton.enabled
                            tint: controller.downloadButton.color || ""
                            spinner: controller.downloadButton.kind === "spinner" || controller.downloadButton.kind === "progress"
                            onActivated: controller.pressDownload()
                        }
                        ActionButton {
                            objectName: "trailerButton"
                            visible: !controller.isOffline && controller.extras.length > 0
                            glyph: 0xE8DA
                            tip: Translations.t.mediaDetail.trailer
                            onActivated: controller.playTrailer()
                        }
                        ActionButton {
                            objectName: "watchedButton"
                            glyph: page.d.watched ? 0xE9D3 : 0xE5CA
                            tip: page.d.watchedTooltip || ""
                            onActivated: controller.toggleWatched()
                        }
                        ActionButton {
                            id: rateButton
                            objectName: "rateButton"
                            visible: !!page.d.canRate
                            glyph: 0xF09A
                            fill: page.d.userRating > 0 ? 1 : 0
                            tint: page.d.userRating > 0 ? "amber" : ""
                            tip: page.d.ratingTooltip || ""
                            onActivated: ratingDialog.openFor(page.d.userRating || 0)
                        }
                    }
                }
            }

            // Sections.
            Column {
                x: 32
                width: parent.width - 64
                spacing: 24
                topPadding: 16

                Text {
                    textFormat: Text.PlainText
                    objectName: "episodeHeader"
                    visible: !!page.d.episodeHeader
                    width: parent.width
                    text: page.d.episodeHeader || ""
                    color: MonoTokens.text
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }

                Column {
                    visible: (page.d.summary || "").length > 0
                    width: parent.width
                    spacing: 8
                    Heading {
                        id: overviewHeading
                        objectName: "overviewHeading"
                        text: Translations.t.discover.overview
                        Keys.onPressed: (event) => page.moveFocus("overview", event)
                    }
                    CollapsibleText {
                        width: parent.width
                        text: page.d.summary || ""
                        maxLines: 4
                        font: Qt.font({ pixelSize: Theme.textTheme.bodyLarge.pixelSize })
                    }
                }

                Column {
                    visible: controller.seasonEpisodes.length > 0
                    width: parent.width
                    spacing: 8
                    Heading { visible: (page.d.parentTitle || "").length > 0; text: page.d.parentTitle || ""; focusable: false }
                    HorizontalScrollWithArrows {
                        width: parent.width
                        height: 330
                        flickable: episodesList
                        ListView {
                            id: episodesList
                            anchors.fill: parent
                            orientation: ListView.Horizontal
                            spacing: 18
                            clip: true
                            model: controller.seasonEpisodes
                            delegate: EpisodeTile {
                                tile: modelData
                                onActivated: controller.playEpisode(index)
                            }
                        }
                    }
                }

                Column {
                    visible: !!page.d.isShow
                    width: parent.width
                    spacing: 8
                    Heading { id: seasonsHeading; text: Translations.t.discover.seasons; focusable: false }
                    ProgressRing {
                        visible: controller.isLoadingSeasons
                        running: visible
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: !controller.isLoadingSeasons && controller.seasonCount === 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: Translations.t.messages.noSeasonsFound
                        color: MonoTokens.textMuted
                    }
                    // Wide windows: a row of season cards that holds the seasons focus.
                    FocusScope {
                        id: seasonsRow
                        objectName: "seasonsRow"
                        visible: !controller.isLoadingSeasons && controller.seasonCount > 0 && page.width >= 600
                        width: parent.width
                        height: page.seasonPictureHeight + 66
                        activeFocusOnTab: false
                        property bool selectDown: false
                        property bool longPressed: false
                        Timer {
                            id: holdTimer
                            interval: 500
                            onTriggered: if (seasonsRow.selectDown) {
                                seasonsRow.longPressed = true
                                BackKeys.suppressNextSelectKeyUp()
                                const card = seasonCards.itemAtIndex(controller.focusedSeasonIndex)
                                seasonMenu.showForModel(controller.seasons, controller.focusedSeasonIndex, card, true)
                            }
                        }
                        Keys.onPressed: (event) => {
                            if (BackKeys.isBackKey(event.key)) return
                            if (BackKeys.isSelectKey(event.key)) {
                                event.accepted = true
                                if (event.isAutoRepeat) return
                                holdTimer.stop()
                                selectDown = true
                                longPressed = false
                                holdTimer.start()
                                return
                            }
                            if (BackKeys.isContextMenuKey(event.key)) {
                                event.accepted = true
                                seasonMenu.showForModel(controller.seasons, controller.focusedSeasonIndex,
                                                        seasonCards.itemAtIndex(controller.focusedSeasonIndex), true)
                                return
                            }
                            if (controller.seasonCount === 0) return
                            if (event.key === Qt.Key_Left) {
                                event.accepted = true
                                if (controller.focusedSeasonIndex > 0) controller.focusedSeasonIndex -= 1
                                seasonCards.positionViewAtIndex(controller.focusedSeasonIndex, ListView.Center)
                            } else if (event.key === Qt.Key_Right) {
                                event.accepted = true
                                if (controller.focusedSeasonIndex < controller.seasonCount - 1) controller.focusedSeasonIndex += 1
                                seasonCards.positionViewAtIndex(controller.focusedSeasonIndex, ListView.Center)
                            } else {
                                page.moveFocus("seasons", event)
                            }
                        }
                        Keys.onReleased: (event) => {
                            if (!BackKeys.isSelectKey(event.key)) return
                            if (BackKeys.consumeSelectIfSuppressed(event, true)) { selectDown = false; return }
                            event.accepted = true
                            const pending = holdTimer.running
                            holdTimer.stop()
                            if (pending && !longPressed && selectDown) controller.openSeason(controller.focusedSeasonIndex)
                            selectDown = false
                            longPressed = false
                        }
                        HorizontalScrollWithArrows {
                            anchors.fill: parent
                            flickable: seasonCards
                            ListView {
                                id: seasonCards
                                anchors.fill: parent
                                orientation: ListView.Horizontal
                                leftMargin: 12; rightMargin: 12
                                topMargin: 5
                                spacing: 4
                                clip: true
                                model: controller.seasons
                                highlightFollowsCurrentItem: false
                                delegate: Item {
                                    id: slot
                                    required property var card
                                    required property int index
                                    objectName: "seasonCard_" + index
                                    width: page.seasonWidth
                                    height: page.seasonPictureHeight + 56
                                    readonly property bool focused: seasonsRow.activeFocus && index === controller.focusedSeasonIndex
                                    MediaCard {
                                        anchors.fill: parent
                                        card: slot.card
                                        cardWidth: page.seasonWidth
                                        artworkHeight: page.seasonPictureHeight
                                        forceGridMode: true
                                        menuOpen: seasonMenu.isMenuOpen
                                        onActivated: controller.openSeason(slot.index)
                                        onContextMenuRequested: seasonMenu.showForModel(controller.seasons, slot.index, slot, false)
                                    }
                                    FocusRing { shown: slot.focused && InputModeTracker.isKeyboardMode; cornerRadius: MonoTokens.radiusSm }
                                }
                            }
                        }
                    }
                    // Narrow windows: a list of season rows, each a focus stop of its own.
                    Column {
                        visible: !controller.isLoadingSeasons && controller.seasonCount > 0 && page.width < 600
                        width: parent.width
                        spacing: 12
                        Repeater {
                            model: page.width < 600 ? controller.seasonRows : []
                            SeasonRow {
                                row: modelData
                                width: parent.width
                                onOpen: controller.openSeason(index)
                                onMenu: seasonMenu.showForModel(controller.seasons, index, this, true)
                            }
                        }
                    }
                }

                Column {
                    visible: (page.d.cast || []).length > 0
                    width: parent.width
                    spacing: 8
                    Heading {
                        id: castHeading
                        objectName: "castHeading"
                        text: Translations.t.discover.cast
                        Keys.onPressed: (event) => page.moveFocus("cast", event)
                    }
                    HorizontalScrollWithArrows {
                        width: parent.width
                        height: 220
                        flickable: castList
                        ListView {
                            id: castList
                            anchors.fill: parent
                            orientation: ListView.Horizontal
                            spacing: 16
                            clip: true
                            model: page.d.cast || []
                            delegate: Column {
                                width: 120
                                spacing: 6
                                Item {
                                    width: 120; height: 120
                                    // A server path or a web address, through the image provider.
                                    PlexOptimizedImage {
                                        objectName: "castPhoto"
                                        anchors.fill: parent
                                        serverId: page.d.serverId || ""
                                        imagePath: modelData.thumb || ""
                                        imageType: "thumb"
                                        fallbackIcon: 0xF0D3
                                    }
                                }
                                Text { textFormat: Text.PlainText; width: 120; text: modelData.name; color: MonoTokens.text; font.weight: Font.DemiBold; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                                Text { textFormat: Text.PlainText; width: 120; visible: text.length > 0; text: modelData.role; color: MonoTokens.textMuted; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                            }
                        }
                    }
                }

                Column {
                    visible: controller.extras.length > 0
                    width: parent.width
                    spacing: 8
                    Heading {
                        id: extrasHeading
                        objectName: "extrasHeading"
                        text: Translations.t.mediaDetail.trailersAndExtras
                        Keys.onPressed: (event) => page.moveFocus("extras", event)
                    }
                    HorizontalScrollWithArrows {
                        width: parent.width
                        height: 180
                        flickable: extrasList
                        ListView {
                            id: extrasList
                            anchors.fill: parent
                            orientation: ListView.Horizontal
                            spacing: 18
                            clip: true
                            model: controller.extras
                            delegate: Column {
                                width: 240
                                spacing: 4
                                PlexOptimizedImage {
                                    width: 240; height: 135
                                    serverId: modelData.serverId
                                    imagePath: modelData.thumb
                                    imageType: "thumb"
                                    fallbackIcon: 0xE04A
                                    cornerRadius: 8
                                    MouseArea { anchors.fill: parent; onClicked: controller.playExtra(index) }
                                }
                                Text { textFormat: Text.PlainText; width: 240; text: modelData.title; color: MonoTokens.text; font.weight: Font.DemiBold; elide: Text.ElideRight }
                                Text { textFormat: Text.PlainText; width: 240; visible: text.length > 0; text: modelData.subtype; color: MonoTokens.textMuted; elide: Text.ElideRight }
                            }
                        }
                    }
                }

                InfoRow { objectName: "studioRow"; visible: (page.d.studio || "").length > 0; label: Translations.t.discover.studio; value: page.d.studio || "" }
                InfoRow { objectName: "contentRatingRow"; visible: (page.d.contentRating || "").length > 0; label: Translations.t.discover.rating; value: page.d.contentRating || "" }
            }
        }
    }

    // Top strip: fades in while the page scrolls.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 58
        visible: !controller.isLoading
        opacity: Math.min(1, Math.max(0, scroller.contentY / 100))
        Behavior on opacity { NumberAnimation { duration: 150 } }
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.8) }
            GradientStop { position: 0.3; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.5) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    AppBarBackButton {
        objectName: "detailBackButton"
        visible: !controller.isLoading
        style: "circular"
        onPressed: function() { Navigator.popRouteOf(page, controller.watchStateChanged) }
    }

    RatingDialog {
        id: ratingDialog
        controller: controller
        // The keys go back to the button that opened it.
        onClosed: if (rateButton.visible) rateButton.forceActiveFocus()
        onSubmitted: (value) => controller.submitRating(value)
        onCleared: controller.clearRating()
    }

    // ---- Small views of this page.
    component Chip: Rectangle {
        property string text: ""
        property string picture: ""
        property int glyph: 0
        height: 28
        radius: 14
        width: chipRow.implicitWidth + 24
        color: Theme.colorScheme.secondaryContainer
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Image { visible: parent.parent.picture.length > 0; source: parent.parent.picture; height: 14; width: parent.parent.picture.indexOf("imdb") >= 0 ? 28 : 14; fillMode: Image.PreserveAspectFit; anchors.verticalCenter: parent.verticalCenter }
            AppIcon { visible: parent.parent.picture.length === 0 && parent.parent.glyph !== 0; icon: parent.parent.glyph; size: 16; color: Theme.colorScheme.onSecondaryContainer; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: parent.parent.text; font.pixelSize: 13; color: Theme.colorScheme.onSecondaryContainer; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    // The heading's text lines up with the paragraphs under it; its focus ring reaches 4 past it.
    component Heading: FocusScope {
        id: heading
        property string text: ""
        property bool focusable: true
        x: -4
        width: headingText.implicitWidth + 16
        height: headingText.implicitHeight + 8
        activeFocusOnTab: focusable
        Text {
            textFormat: Text.PlainText
            id: headingText
            x: 4; y: 4
            text: heading.text
            color: MonoTokens.text
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        FocusRing { shown: heading.activeFocus && InputModeTracker.isKeyboardMode; cornerRadius: 8 }
    }

    // The label sits on the baseline of the value's first line (the value's type is larger).
    component InfoRow: Item {
        id: infoRow
        property string label: ""
        property string value: ""
        width: parent ? parent.width : 400
        height: Math.max(infoLabel.y + infoLabel.height, infoValue.height)
        Text {
            id: infoLabel
            objectName: "infoLabel"
            textFormat: Text.PlainText
            width: 120
            anchors.baseline: infoValue.baseline
            text: infoRow.label
            font.weight: Font.DemiBold
            color: MonoTokens.textMuted
            elide: Text.ElideRight
        }
        Text {
            id: infoValue
            objectName: "infoValue"
            textFormat: Text.PlainText
            x: 120
            width: infoRow.width - 120
            text: infoRow.value
            color: MonoTokens.text
            font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
            wrapMode: Text.Wrap
        }
    }

    component ActionButton: Rectangle {
        id: action
        property int glyph: 0
        property string tip: ""
        property string tint: ""
        property real fill: 1
        property bool spinner: false
        signal activated()
        width: 48; height: 48; radius: 24
        activeFocusOnTab: true
        color: mouse.containsMouse ? Qt.lighter(Theme.colorScheme.secondaryContainer, 1.1) : Theme.colorScheme.secondaryContainer
        opacity: enabled ? 1 : 0.6
        AppIcon {
            anchors.centerIn: parent
            visible: !action.spinner
            icon: action.glyph
            size: 20
            fill: action.fill
            color: action.tint === "amber" ? "#FFC107" : action.tint === "red" ? "#E53935" : action.tint === "green" ? "#43A047"
                 : action.tint === "orange" ? "#FB8C00" : action.tint === "grey" ? "#9E9E9E" : Theme.colorScheme.onSecondaryContainer
        }
        ProgressRing { anchors.centerIn: parent; width: 20; height: 20; visible: action.spinner; running: visible }
        MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; onClicked: if (action.enabled) action.activated() }
        ToolTip.visible: mouse.containsMouse && tip.length > 0
        ToolTip.text: tip
        Keys.onPressed: (event) => {
            if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) { event.accepted = true; if (action.enabled) action.activated() }
            else if (event.key === Qt.Key_Left) { event.accepted = true; if (!page.stepAction(action, -1)) playButton.forceActiveFocus() }
            else if (event.key === Qt.Key_Right) { event.accepted = page.stepAction(action, 1) || true }
            else page.moveFocus("actions", event)
        }
        FocusRing { shown: action.activeFocus && InputModeTracker.isKeyboardMode; cornerRadius: 24 }
    }

    component EpisodeTile: Column {
        id: tileView
        property var tile: ({})
        signal activated()
        width: 240
        spacing: 4
        Item {
            width: 240; height: 135
            PlexOptimizedImage {
                anchors.fill: parent
                anchors.margins: tileView.tile.current ? 2 : 0
                serverId: tileView.tile.serverId || ""
                imagePath: tileView.tile.thumb || ""
                imageType: "thumb"
                fallbackIcon: 0xE04A
                cornerRadius: 8
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: tileView.tile.current ? 2 : 0
                border.color: Theme.colorScheme.primary
            }
            Row {
                x: 8
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                spacing: 6
                AppIcon { icon: tileView.tile.watched ? 0xE042 : 0xE037; size: 18; color: "white" }
                Rectangle {
                    visible: tileView.tile.progress >= 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30; height: 3
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Rectangle { width: parent.width * Math.max(0, tileView.tile.progress); height: 3; color: "white" }
                }
                Text { textFormat: Text.PlainText; text: tileView.tile.duration || ""; color: "white"; font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea { anchors.fill: parent; onClicked: tileView.activated() }
        }
        Text { textFormat: Text.PlainText; text: tileView.tile.label || ""; color: tileView.tile.current ? Theme.colorScheme.primary : MonoTokens.textMuted; font.pixelSize: 11; font.letterSpacing: 1 }
        Text { textFormat: Text.PlainText; width: 240; text: tileView.tile.title || ""; color: MonoTokens.text; elide: Text.ElideRight }
        Text { textFormat: Text.PlainText; width: 240; visible: (tileView.tile.summary || "").length > 0; text: tileView.tile.summary || ""; color: MonoTokens.textMuted; font.pixelSize: 11; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
        Text { textFormat: Text.PlainText; visible: (tileView.tile.meta || "").length > 0; text: tileView.tile.meta || ""; color: MonoTokens.textMuted; font.pixelSize: 10 }
    }

    component SeasonRow: FocusScope {
        id: seasonRow
        property var row: ({})
        signal open()
        signal menu()
        height: 136
        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) { event.accepted = true; seasonRow.open() }
            else if (BackKeys.isContextMenuKey(event.key)) { event.accepted = true; seasonRow.menu() }
        }
        Rectangle { anchors.fill: parent; radius: 12; color: Theme.colorScheme.surface; border.width: seasonRow.activeFocus && InputModeTracker.isKeyboardMode ? 2 : 0; border.color: FocusTheme.focusBorderColor }
        Row {
            x: 8; y: 8
            spacing: 12
            PlexOptimizedImage { width: 80; height: 120; serverId: seasonRow.row.serverId || ""; imagePath: seasonRow.row.thumb || ""; localFilePath: seasonRow.row.localPoster || ""; cornerRadius: 6 }
            Column {
                width: seasonRow.width - 80 - 60
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text { textFormat: Text.PlainText; text: seasonRow.row.title || ""; color: MonoTokens.text; font.pixelSize: 16; font.weight: Font.Bold }
                Text { textFormat: Text.PlainText; visible: !!seasonRow.row.episodes; text: seasonRow.row.episodes || ""; color: "grey" }
                Rectangle {
                    visible: seasonRow.row.progress !== undefined
                    width: 200; height: 6; radius: 4; color: MonoTokens.border
                    Rectangle { width: 200 * (seasonRow.row.progress || 0); height: 6; radius: 4; color: Theme.colorScheme.primary }
                }
                Text { textFormat: Text.PlainText; visible: !!seasonRow.row.progressText; text: seasonRow.row.progressText || ""; color: "grey" }
            }
        }
        AppIcon { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; icon: 0xE5CC; mirrorInRtl: true; color: MonoTokens.textMuted }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => mouse.button === Qt.RightButton ? seasonRow.menu() : seasonRow.open()
            onPressAndHold: seasonRow.menu()
        }
    }
}
