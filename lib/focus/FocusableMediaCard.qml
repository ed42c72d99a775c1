import QtQuick
import Orbel

// The card of one media item as a focus stop in grids: select opens the item, a 500 ms hold or
// the context-menu key opens its menu, arrows and back go to the caller's actions. Scrolls
// itself into the middle band of its scroller when it gains focus. The card's own signals come
// out unchanged, so its owner navigates as it does for a card without focus.
FocusableWrapper {
    id: focusCard

    // What the card shows (MediaItemModel's card data).
    property var card: ({})
    // Passed on with the card's actions: refresh one item (a rating key), reload the list, the
    // collection the card is shown in, and whether the item is a download opened offline.
    property var onRefresh: null
    property var onListRefresh: null
    property string collectionId: ""
    property bool isOffline: false
    property real cardWidth: width
    property real artworkHeight: 0
    property bool forceGridMode: false

    readonly property alias mediaCard: inner

    signal activated()
    signal contextMenuRequested()

    onSelect: function() { if (inner) inner.handleTap() }
    onLongPress: function() { if (inner) inner.showContextMenu() }
    autofocus: false
    borderRadius: 8
    autoScroll: true
    useComfortableZone: true
    enableLongPress: true
    useBackgroundFocus: false
    disableScale: false
    descendantsAreFocusable: true

    implicitWidth: inner.implicitWidth
    implicitHeight: inner.implicitHeight

    MediaCard {
        id: inner
        objectName: "focusableMediaCardBody"
        width: focusCard.width
        height: focusCard.height
        card: focusCard.card
        cardWidth: focusCard.cardWidth
        artworkHeight: focusCard.artworkHeight
        forceGridMode: focusCard.forceGridMode
        onActivated: focusCard.activated()
        onContextMenuRequested: focusCard.contextMenuRequested()
    }
}
