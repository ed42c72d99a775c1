import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The app bar of a scrolling page: 56 pixels high, a leading part, the title and the action
// items. The leading part is `backButton` when given; else, with `automaticallyImplyLeading`
// and a page that can be left, a back icon that closes the page; else nothing. Placed over
// `flickable` (the page's scroller, whose content starts below the bar): a pinned bar stays,
// a floating one comes back as soon as the page scrolls up, any other scrolls away with the
// content. While content lies under it the bar shows its elevation.
Rectangle {
    id: bar

    // A text, or an Item shown in its place.
    property var title: ""
    // Given items are moved into the bar (their owner keeps them).
    default property list<Item> actions
    property Item backButton: null
    property bool automaticallyImplyLeading: true
    property color backgroundColor: Theme.theme.appBar.background
    property color surfaceTintColor: "transparent"
    property color shadowColor: Qt.rgba(0, 0, 0, 0.25)
    // Elevation while content is scrolled under the bar; negative: the theme's.
    property real scrolledUnderElevation: -1
    property bool floating: false
    property bool pinned: false
    property Flickable flickable: null

    // The page holding the bar is not the first one.
    readonly property bool routeCanPop: Navigator.depth > 0 && Navigator.routeCanPop(bar)
    readonly property Item leadingItem: backButton ? backButton
                                      : automaticallyImplyLeading && routeCanPop ? impliedBack : null
    readonly property bool scrolledUnder: flickable !== null && flickable.contentY > 0.5
    readonly property real elevation: scrolledUnderElevation >= 0 ? scrolledUnderElevation
                                                                 : Theme.theme.appBar.scrolledUnderElevation

    // How far the bar has moved up out of sight (0 … height).
    property real hiddenBy: 0
    property real lastContentY: 0

    implicitHeight: 56
    y: -hiddenBy
    z: 2
    color: scrolledUnder && surfaceTintColor.a > 0
           ? Qt.tint(backgroundColor, Qt.rgba(surfaceTintColor.r, surfaceTintColor.g, surfaceTintColor.b, 0.08))
           : backgroundColor

    function placeChildren() {
        for (let i = 0; i < actions.length; ++i)
            actions[i].parent = actionRow
        if (backButton)
            backButton.parent = leadingSlot
        if (typeof title === "object" && title)
            title.parent = titleSlot
    }
    onActionsChanged: placeChildren()
    onBackButtonChanged: placeChildren()
    onTitleChanged: placeChildren()
    Component.onCompleted: placeChildren()

    Connections {
        target: bar.flickable
        function onContentYChanged() {
            const y = Math.max(0, bar.flickable.contentY)
            const delta = y - bar.lastContentY
            bar.lastContentY = y
            if (bar.pinned)
                bar.hiddenBy = 0
            else if (bar.floating)
                bar.hiddenBy = Math.max(0, Math.min(bar.height, bar.hiddenBy + delta))
            else
                bar.hiddenBy = Math.min(bar.height, y)
        }
    }

    Item {
        id: leadingSlot
        anchors.left: parent.left
        anchors.leftMargin: bar.leadingItem ? 4 : 0
        anchors.verticalCenter: parent.verticalCenter
        width: bar.leadingItem ? bar.leadingItem.width : 0
        height: bar.leadingItem ? bar.leadingItem.height : 0

        AppBarBackButton {
            id: impliedBack
            objectName: "impliedBackButton"
            visible: bar.leadingItem === impliedBack
            style: "plain"
            semanticLabel: Translations.t.videoControls.backButton
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: Translations.t.videoControls.backButton
            readonly property bool hovered: hoverWatch.hovered
            HoverHandler { id: hoverWatch }
        }
    }

    DesktopTitleBarPadding {
        id: titlePadding
        anchors.left: leadingSlot.right
        anchors.right: actionRow.left
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        leftPadding: bar.leadingItem ? 0 : undefined

        Text {
            textFormat: Text.PlainText
            objectName: "appBarTitle"
            visible: typeof bar.title === "string"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            text: typeof bar.title === "string" ? bar.title : ""
            color: Theme.theme.appBar.titleStyle.color
            font.pixelSize: Theme.theme.appBar.titleStyle.pixelSize + 4
            font.weight: Theme.theme.appBar.titleStyle.weight
            font.letterSpacing: Theme.theme.appBar.titleStyle.letterSpacing
            elide: Text.ElideRight
        }
        Item {
            id: titleSlot
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: childrenRect.height
        }
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    // The elevation while content lies under the bar.
    Rectangle {
        anchors.top: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(0, bar.elevation) * 2
        visible: bar.scrolledUnder && bar.elevation > 0
        gradient: Gradient {
            GradientStop { position: 0; color: bar.shadowColor }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
