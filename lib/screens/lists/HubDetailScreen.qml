import QtQuick
import QtQuick.Controls.Basic
import Orbel

// All items of one hub as a grid, sorted on the device. Keyboard focus reaches the app bar's
// back and sort buttons only; the cards are used with the pointer. A failed fetch shows the
// error above the items the page already had.
FocusScope {
    id: page
    objectName: "hubDetailScreen"

    // The hub (set by the route).
    property var hub: null
    readonly property alias controller: ctl

    HubDetailScreenState {
        id: ctl
        view: page
        hub: page.hub
    }

    FocusedScrollScaffold {
        id: scaffold
        anchors.fill: parent
        focus: true
        title: ctl.title
        actions: [
            ListAppBarButton {
                id: sortButton
                objectName: "sortButton"
                icon: 0xE8D5
                tooltip: Translations.t.libraries.sort
                handlesSelect: true
                focus: true
                highlighted: activeFocus && InputModeTracker.isKeyboardMode
                onPressed: sortSheet.open()
            }
        ]

        // Without items the error takes the page; with items it stands above them (the grid's
        // header), which stay on screen.
        Component {
            id: errorView
            ErrorStateWidget {
                objectName: "errorState"
                message: ctl.errorMessage
                retryLabel: Translations.t.common.retry
                onRetry: function() { ctl.retry() }
            }
        }
        Loader {
            active: ctl.contentState === "error" && ctl.itemCount === 0
            visible: active
            width: parent.width
            height: active ? scaffold.flickable.height : 0
            sourceComponent: errorView
        }
        Item {
            visible: ctl.contentState === "loading"
            width: parent.width
            height: visible ? scaffold.flickable.height : 0
            ProgressRing { objectName: "loadingState"; anchors.centerIn: parent }
        }
        Item {
            visible: ctl.contentState === "empty"
            width: parent.width
            height: visible ? scaffold.flickable.height : 0
            Text {
                textFormat: Text.PlainText
                objectName: "emptyState"
                anchors.centerIn: parent
                text: Translations.t.hubDetail.noItemsFound
                color: MonoTokens.textMuted
                font.pixelSize: 16
            }
        }

        // The cards: plain media cards, pointer only, made as they scroll into view. Tiles are
        // at most the padding-aware card width for the window and density, as many equal
        // columns as the width left of 8 on each side needs, without spacing.
        GridView {
            id: grid
            objectName: "hubGrid"
            readonly property real windowWidth: Window.window ? Window.window.width : width
            readonly property bool wide: ctl.model.wideLayout
            readonly property var cell: GridSizeCalculator.delegate(windowWidth, SettingsProvider.libraryDensity, true, wide)
            readonly property real availableWidth: Math.max(1, width - 16)
            readonly property int columns: Math.max(1, GridSizeCalculator.columnsFor(availableWidth, cell.maxTileWidth))
            visible: ctl.itemCount > 0
            width: parent.width
            height: visible ? scaffold.flickable.height : 0
            leftMargin: 8
            rightMargin: 8
            bottomMargin: 8
            cellWidth: availableWidth / columns
            cellHeight: cellWidth / cell.aspectRatio
            model: visible ? ctl.model : null
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            keyNavigationEnabled: false
            activeFocusOnTab: false
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            header: Loader {
                active: ctl.contentState === "error"
                width: grid.availableWidth
                height: active ? 240 : 0
                sourceComponent: errorView
                // An error that comes shows itself: the grid goes back to its top.
                onHeightChanged: if (height > 0) grid.positionViewAtBeginning()
            }
            delegate: Item {
                readonly property var card: model.card
                readonly property int index: model.index
                objectName: "hubCard_" + index
                width: grid.cellWidth
                height: grid.cellHeight
                MediaCard {
                    anchors.fill: parent
                    anchors.margins: 4
                    card: parent.card
                    forceGridMode: true
                    onContextMenuRequested: menu.showForModel(ctl.model, parent.index, parent, false)
                    onActivated: MediaNavigation.open(page, ctl.model, parent.index, false,
                                                      function(key) { ctl.handleItemRefresh(key) })
                }
            }
        }
    }

    MediaContextMenu {
        id: menu
        onRefreshRequested: (key) => ctl.handleItemRefresh(key)
    }

    HubSortSheet {
        id: sortSheet
        controller: ctl
        onClosed: sortButton.forceActiveFocus()
    }

    Component.onCompleted: Qt.callLater(() => sortButton.forceActiveFocus())
}
