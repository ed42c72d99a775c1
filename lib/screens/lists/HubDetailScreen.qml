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

        ErrorStateWidget {
            objectName: "errorState"
            visible: ctl.contentState === "error"
            width: parent.width
            height: visible ? (ctl.itemCount > 0 ? 240 : scaffold.flickable.height) : 0
            message: ctl.errorMessage
            retryLabel: Translations.t.common.retry
            onRetry: function() { ctl.retry() }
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

        // The cards: plain media cards, pointer only.
        Grid {
            id: grid
            objectName: "hubGrid"
            readonly property real windowWidth: Window.window ? Window.window.width : width
            readonly property bool wide: ctl.model.wideLayout
            readonly property var cell: GridSizeCalculator.delegate(windowWidth, SettingsProvider.libraryDensity, false, wide)
            readonly property int cols: Math.max(1, GridSizeCalculator.columnsFor(width, cell.maxTileWidth))
            readonly property real cellWidth: width / cols
            visible: ctl.itemCount > 0
            x: 8
            width: parent.width - 16
            columns: cols
            Repeater {
                model: ctl.model
                delegate: Item {
                    readonly property var card: model.card
                    readonly property int index: model.index
                    objectName: "hubCard_" + index
                    width: grid.cellWidth
                    height: width / grid.cell.aspectRatio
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
