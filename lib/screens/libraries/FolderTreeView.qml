import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The library as its server folders: a list of rows, each folder opening in place with its
// children indented 24 pixels further (fetched the first time), any other entry opening its
// page. Up and down move between rows, select opens, back goes to the tab bar; a click makes its
// row the keys' row. Pulled past the top (drag or wheel), the top entries load again.
FocusScope {
    id: tree
    objectName: "folderTreeView"

    property alias libraryKey: treeState.libraryKey
    property alias serverId: treeState.serverId
    property var onBack: null
    property var onNavigateUp: null
    property var onNavigateLeft: null
    signal itemRefresh(string ratingKey)

    // The tree takes the focus even while its rows are on their way: the first row is the
    // current one once they come.
    function focusFirst() {
        keepRow()
        list.forceActiveFocus()
    }
    // The row the keys are on, kept over the rows' rebuild (a folder opened or closed).
    property int keptRow: 0
    function setRow(index) { keptRow = index; list.currentIndex = index }
    function keepRow() { list.currentIndex = Math.max(0, Math.min(list.count - 1, keptRow)) }

    FolderTreeViewState {
        id: treeState
        onOpenItemRequested: (row) => MediaNavigation.openItem(tree, treeState.itemAt(row), false, function(key) { tree.itemRefresh(key) })
        onFailed: (message) => Notices.showErrorSnackBar(tree, message)
    }

    ProgressRing { anchors.centerIn: parent; visible: treeState.isLoading; objectName: "folderLoading" }
    ErrorStateWidget {
        anchors.fill: parent
        visible: !treeState.isLoading && treeState.errorMessage.length > 0
        message: treeState.errorMessage
        retryLabel: Translations.t.common.retry
        onRetry: function() { treeState.reload() }
    }
    EmptyStateWidget {
        anchors.fill: parent
        visible: !treeState.isLoading && treeState.errorMessage.length === 0 && treeState.rootCount === 0
        message: Translations.t.libraries.noFoldersFound
        icon: 0xE2C8
        iconSize: 64
    }

    ListView {
        id: list
        objectName: "folderList"
        anchors.fill: parent
        visible: !treeState.isLoading && treeState.errorMessage.length === 0 && treeState.rootCount > 0
        model: treeState.rows
        focus: true
        clip: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        onModelChanged: tree.keepRow()
        onCountChanged: tree.keepRow()
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Down) {
                if (currentIndex < count - 1) tree.setRow(currentIndex + 1)
                event.accepted = true
            } else if (event.key === Qt.Key_Up) {
                if (currentIndex > 0) tree.setRow(currentIndex - 1)
                else if (typeof tree.onNavigateUp === "function") tree.onNavigateUp()
                event.accepted = true
            } else if (event.key === Qt.Key_Left) {
                if (typeof tree.onNavigateLeft === "function") tree.onNavigateLeft()
                event.accepted = true
            } else if (BackKeys.isSelectKey(event.key)) {
                if (!event.isAutoRepeat) treeState.activate(currentIndex)
                event.accepted = true
            } else if (BackKeys.isBackKey(event.key)) {
                event.accepted = true
            }
        }
        Keys.onReleased: (event) => {
            BackKeys.handleBackKeyAction(event, true, function() { if (typeof tree.onBack === "function") tree.onBack() })
        }
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            readonly property bool current: ListView.isCurrentItem && list.activeFocus && InputModeTracker.isKeyboardMode
            objectName: "folderRow_" + modelData.id
            width: list.width
            height: 48
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 8
                color: row.current ? Qt.rgba(Theme.colorScheme.primary.r, Theme.colorScheme.primary.g, Theme.colorScheme.primary.b, 0.2)
                     : area.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
                border.width: row.current ? 2 : 0
                border.color: Theme.colorScheme.primary
            }
            Row {
                x: 16 + row.modelData.depth * 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item {
                    width: 24; height: 24
                    ProgressRing { anchors.fill: parent; visible: row.modelData.isFolder && row.modelData.isLoading }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: row.modelData.isFolder && !row.modelData.isLoading
                        icon: row.modelData.isExpanded ? 0xE5CF : 0xE5CC
                        mirrorInRtl: !row.modelData.isExpanded
                        size: 20
                    }
                }
                AppIcon {
                    icon: row.modelData.icon
                    size: 22
                    color: row.modelData.isFolder ? Theme.colorScheme.primary : MonoTokens.textMuted
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    width: list.width - x - 16 - row.modelData.depth * 24 - (yearText.visible ? yearText.width + 16 : 0) - 80
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.title
                    elide: Text.ElideRight
                    color: MonoTokens.text
                    font.pixelSize: 15
                    font.weight: row.modelData.isFolder ? Font.Medium : Font.Normal
                }
            }
            Text {
                textFormat: Text.PlainText
                id: yearText
                visible: row.modelData.year.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.year
                color: MonoTokens.textMuted
                font.pixelSize: 13
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                // The clicked row becomes the keys' row too.
                onClicked: {
                    tree.setRow(row.index)
                    list.forceActiveFocus()
                    treeState.activate(row.index)
                }
            }
        }
    }

    PullToRefresh {
        objectName: "folderPull"
        anchors.fill: list
        flickable: list
        refreshing: treeState.isLoading
        onRefresh: treeState.reload()
    }
}
