import QtQuick
import Orbel

// The card of one item: a grid card (artwork above a title and a detail line) or a list row
// (artwork beside title, detail line, subtitle and summary), with the watched-state marks on
// the artwork. Everything it shows comes from `card` (MediaItemModel's card data). It takes no
// focus of its own: rows and grids put focus around it and call handleTap / showContextMenu.
Item {
    id: mediaCard

    property var card: ({})
    // Width of the grid card and height of its artwork (0: the artwork takes the height left).
    property real cardWidth: width
    property real artworkHeight: 0
    property bool forceGridMode: false
    // The card's place in a numbered row (1 for the first); 0 for none.
    property int rankNumber: 0
    // Set by the item's context menu while it is open: a tap then does nothing.
    property bool menuOpen: false
    readonly property bool gridMode: forceGridMode || SettingsProvider.viewMode !== "list"
    // The grid card's texts stand this far in from its sides, clear of the focus border that
    // rows and grids draw over the card's edge.
    readonly property real textInset: FocusTheme.borderWidth + 3.5
    readonly property string density: SettingsProvider.libraryDensity

    // Open the item (the owner navigates).
    signal activated()
    // Open the item's context menu (long press, secondary click, menu key).
    signal contextMenuRequested()

    function handleTap() {
        if (menuOpen)
            return
        activated()
    }
    function showContextMenu() { contextMenuRequested() }
    // Where the pointer asked for the menu, in the card's coordinates; taken once, the card's
    // centre otherwise (keys, a hold through the focus wrapper).
    property var pointerMenuPoint: null
    function takeMenuPoint() {
        const point = pointerMenuPoint || Qt.point(width / 2, height / 2)
        pointerMenuPoint = null
        return point
    }
    function showContextMenuAt(x, y) {
        pointerMenuPoint = Qt.point(x, y)
        contextMenuRequested()
    }

    implicitWidth: gridMode ? cardWidth : 400
    // Without an artwork height the grid card's natural one is a poster's (2 : 3) over the texts.
    implicitHeight: gridMode ? (artworkHeight > 0 ? artworkHeight : cardWidth * 1.5) + 4 + titleText.height + detailText.height
                             : listLoader.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: card.semanticLabel || ""
    Accessible.onPressAction: handleTap()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? mediaCard.showContextMenuAt(mouse.x, mouse.y)
                                                              : mediaCard.handleTap()
        onPressAndHold: (mouse) => mediaCard.showContextMenuAt(mouse.x, mouse.y)
    }

    // The grid card is built in place (grids hold many cards, and a loader and positioner per
    // card cost frames while scrolling); the list row comes through the loader below.
    Artwork {
        id: gridArtwork
        visible: mediaCard.gridMode
        card: mediaCard.gridMode ? mediaCard.card : ({})
        rankNumber: mediaCard.rankNumber
        rankWidth: mediaCard.cardWidth > 0 ? mediaCard.cardWidth : 160
        width: mediaCard.cardWidth
        height: mediaCard.artworkHeight > 0 ? mediaCard.artworkHeight
                : Math.max(0, mediaCard.height - 4 - titleText.height - detailText.height)
    }
    Text {
        textFormat: Text.PlainText
        id: titleText
        objectName: "cardTitle"
        visible: mediaCard.gridMode
        x: mediaCard.textInset
        y: gridArtwork.height + 4
        width: mediaCard.cardWidth - 2 * mediaCard.textInset
        text: mediaCard.gridMode ? mediaCard.card.title || "" : ""
        font.pixelSize: 13
        font.weight: Font.DemiBold
        lineHeight: 1.1
        elide: Text.ElideRight
        maximumLineCount: 1
        color: MonoTokens.text
    }
    Text {
        textFormat: Text.PlainText
        id: detailText
        objectName: "cardDetail"
        visible: mediaCard.gridMode
        x: mediaCard.textInset
        y: titleText.y + titleText.height
        width: mediaCard.cardWidth - 2 * mediaCard.textInset
        text: mediaCard.gridMode ? mediaCard.card.detailLine || "" : ""
        font.pixelSize: 11
        lineHeight: 1.1
        elide: Text.ElideRight
        maximumLineCount: 1
        color: MonoTokens.textMuted
    }

    Loader {
        id: listLoader
        active: !mediaCard.gridMode
        width: mediaCard.width
        sourceComponent: listRow
    }

    // The artwork with the watched-state marks drawn on it. One badge serves the watched mark and
    // the unwatched count, one bar the resume position and the season's progress (a card shows
    // at most one of each).
    component Artwork: PlexOptimizedImage {
        id: art
        property bool inList: false
        property var card: ({})
        property int rankNumber: 0
        property real rankWidth: 160
        readonly property bool watched: !!card.watched
        readonly property int unwatched: watched ? -1 : (card.unwatchedCount ?? -1)
        readonly property real progress: card.progress ?? -1
        readonly property real seasonProgress: progress >= 0 ? -1 : (card.seasonProgress ?? -1)

        objectName: "cardArtwork"
        serverId: card.serverId || ""
        imagePath: card.posterPath || ""
        imageType: card.imageType || "poster"
        localFilePath: card.localArtworkPath || ""
        offline: !!card.offline
        fallbackIcon: card.fallbackIcon || 0xE404
        blurred: !!card.blur
        cornerRadius: MonoTokens.radiusSm

        // The marks are made only for a card that shows one: most cards of a large grid show
        // none, and every object of a card costs while the grid scrolls.
        Loader {
            anchors.fill: parent
            z: 2
            active: art.watched || art.unwatched >= 0 || art.progress >= 0 || art.seasonProgress >= 0
                    || (!art.inList && art.rankNumber > 0)
            sourceComponent: Item {
                // Watched: a check mark in a circle at the top right; else the unwatched episodes.
                Rectangle {
                    objectName: art.unwatched >= 0 ? "unwatchedCount" : "watchedMark"
                    visible: art.watched || art.unwatched >= 0
                    anchors { top: parent.top; right: parent.right; margins: 4 }
                    width: 24; height: 24; radius: 12
                    color: MonoTokens.text
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: art.watched ? String.fromCodePoint(0xE5CA) : art.unwatched >= 0 ? art.unwatched : ""
                        font.family: art.watched ? AppIconFont.filledFamily : Qt.application.font.family
                        font.pixelSize: art.watched ? 16 : 12
                        font.weight: Font.Bold
                        color: MonoTokens.bg
                    }
                }

                // The resume position, else the season's watched share.
                Rectangle {
                    objectName: art.seasonProgress >= 0 ? "seasonBar" : "resumeBar"
                    visible: art.progress >= 0 || art.seasonProgress >= 0
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 4
                    color: art.progress >= 0 ? Theme.colorScheme.surfaceContainerHighest : MonoTokens.border
                    Accessible.name: art.progress >= 0 ? art.card.progressLabel || "" : ""
                    Rectangle {
                        objectName: "progressValue"
                        width: parent.width * Math.max(0, art.progress >= 0 ? art.progress : art.seasonProgress)
                        height: parent.height
                        color: Theme.colorScheme.primary
                    }
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "rankNumber"
                    visible: !art.inList && art.rankNumber > 0
                    x: 8; y: 4
                    text: visible ? art.rankNumber : ""
                    color: "white"
                    font.weight: Font.Black
                    font.pixelSize: Math.max(1, (art.rankWidth - 16) * 0.28)
                    style: Text.Outline
                    styleColor: Qt.rgba(0, 0, 0, 0.6)
                }
            }
        }
    }

    Component {
        id: listRow
        Row {
            id: row
            readonly property int level: mediaCard.density === "compact" ? 0 : mediaCard.density === "comfortable" ? 2 : 1
            spacing: 12
            Artwork {
                objectName: "listArtwork"
                inList: true
                card: mediaCard.card
                width: mediaCard.card.listPosterWidth || 100
                height: mediaCard.card.listPosterHeight || 150
            }
            Column {
                width: mediaCard.width - (mediaCard.card.listPosterWidth || 100) - 12
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "listTitle"
                    width: parent.width
                    text: mediaCard.card.title || ""
                    font.pixelSize: [14, 15, 16][row.level]
                    font.weight: Font.DemiBold
                    lineHeight: 1.2
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: MonoTokens.text
                }
                Item { width: 1; height: 4 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "listDetail"
                    visible: text.length > 0
                    width: parent.width
                    text: mediaCard.card.listDetailLine || ""
                    font.pixelSize: [11, 12, 13][row.level]
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: MonoTokens.textMuted
                    opacity: 0.9
                }
                Item { width: 1; height: 2 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "listSubtitle"
                    visible: text.length > 0
                    width: parent.width
                    text: mediaCard.card.listSubtitle || ""
                    font.pixelSize: [12, 13, 14][row.level]
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: MonoTokens.textMuted
                    opacity: 0.85
                }
                Item { width: 1; height: 4 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "listSummary"
                    visible: text.length > 0
                    width: parent.width
                    text: mediaCard.card.summary || ""
                    font.pixelSize: [11, 12, 13][row.level]
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                    maximumLineCount: [2, 3, 4][row.level]
                    elide: Text.ElideRight
                    color: MonoTokens.textMuted
                    opacity: 0.7
                }
            }
        }
    }
}
