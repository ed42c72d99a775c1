import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A playlist's items. A regular playlist is a list of rows under one focus stop that holds the
// key cursor (row, drag handle, remove button) and the move mode; rows are reordered by their
// handle with the pointer too. A smart playlist is a read-only grid like a collection.
FocusScope {
    id: page
    objectName: "playlistDetailScreen"

    // The playlist (set by the route).
    property var playlist: null
    readonly property alias controller: ctl
    readonly property bool regular: !ctl.smart

    PlaylistDetailScreenState {
        id: ctl
        view: page
        playlist: page.playlist
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Component {
        id: smartLine
        Row {
            spacing: 4
            AppIcon { icon: 0xE65F; size: 12; color: "#64b5f6"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: Translations.t.playlists.smartPlaylist
                font.pixelSize: 11
                color: "#64b5f6"
            }
        }
    }

    Loader {
        id: smartGrid
        anchors.fill: parent
        active: ctl.smart
        focus: ctl.smart
        sourceComponent: ListItemGrid {
            controller: ctl
            subtitle: smartLine
        }
    }

    // The regular playlist: the whole page is one focus stop for the list's keys; the app bar's
    // buttons inside it hand on the keys they leave. Not a focus scope: focusing it puts the
    // focus on the list itself, never back on a button inside.
    Item {
        id: listFocus
        objectName: "playlistList"
        anchors.fill: parent
        visible: !ctl.smart
        focus: !ctl.smart

        onActiveFocusChanged: if (activeFocus && ctl.hasItems) ctl.listFocused()
        Keys.onPressed: (event) => ctl.listKey(event, false)
        Keys.onReleased: (event) => ctl.listKey(event, true)

        ListView {
            id: list
            objectName: "playlistRows"
            anchors.fill: parent
            model: ctl.hasItems && !ctl.smart ? ctl.rows : null
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 150; easing.type: Easing.OutCubic } }
            move: Transition { NumberAnimation { properties: "y"; duration: 150; easing.type: Easing.OutCubic } }

            property int dragIndex: -1
            property int dropIndex: -1
            property real dragStartY: 0

            header: ListPageHeader {
                width: list.width
                controller: ctl
                viewHeight: list.height
            }

            delegate: PlaylistItemCard {
                id: row
                index: model.index
                title: model.title
                subtitle: model.subtitle
                durationText: model.durationText
                posterPath: model.posterPath
                serverId: model.serverId
                progress: model.progress
                objectName: "playlistRow_" + index
                width: list.width
                canReorder: !ctl.smart
                isFocused: InputModeTracker.isKeyboardMode && ctl.focusedIndex === index && !ctl.isAppBarFocused
                focusedColumn: isFocused ? ctl.focusedColumn : -1
                isMoving: ctl.movingIndex === index
                layer.enabled: true
                onTapped: ctl.playFromItem(index)
                onRemoveClicked: ctl.removeItem(index)
                onMenuRequested: menu.showForModel(ctl.model, index, row, InputModeTracker.isKeyboardMode)
                onDragStarted: (y) => { list.dragIndex = index; list.dragStartY = row.y + y; list.dropIndex = index }
                onDragMoved: (y) => {
                    const at = Math.floor((row.y + y) / 114 + 0.5)
                    list.dropIndex = Math.max(0, Math.min(list.count, at))
                }
                onDragEnded: {
                    const from = list.dragIndex
                    const to = list.dropIndex
                    list.dragIndex = -1
                    list.dropIndex = -1
                    if (from >= 0 && to >= 0) ctl.onReorder(from, to)
                }
            }

            Rectangle {
                objectName: "dropIndicator"
                visible: list.dragIndex >= 0 && list.dropIndex >= 0
                parent: list.contentItem
                x: 8
                width: list.width - 16
                height: 3
                radius: 1.5
                color: Theme.colorScheme.primary
                y: list.dropIndex * 114 - 1
                z: 10
            }
        }
    }

    MediaContextMenu {
        id: menu
        onRefreshRequested: (key) => ctl.refreshItem(key)
    }

    function focusRegular() {
        listFocus.forceActiveFocus()
    }
    function ensureFocusedVisible() {
        FocusUtils.afterNextFrame(page, function() {
            const target = ctl.scrollTarget(ctl.focusedIndex, scroll.running ? scroll.to : list.contentY, list.height,
                                              Math.max(0, list.contentHeight + list.originY - list.height))
            if (target >= 0) {
                scroll.to = target
                scroll.restart()
            }
        })
    }
    NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 200; easing.type: Easing.OutCubic }
    NumberAnimation { id: toTop; target: list; property: "contentY"; duration: 200; easing.type: Easing.OutCubic }

    Connections {
        target: ctl
        enabled: !ctl.smart
        function onFocusAppBarButtonRequested(index) { if (list.headerItem) list.headerItem.focusButton(index) }
        function onFocusListRequested() { page.focusRegular() }
        function onScrollToTopRequested() { toTop.to = list.originY; toTop.restart() }
        function onEnsureFocusedVisibleRequested() { page.ensureFocusedVisible() }
    }

    // Back that nothing inside handled: the page's rule (move mode is cancelled first).
    Keys.onPressed: (event) => { if (BackKeys.isBackKey(event.key)) event.accepted = true }
    Keys.onReleased: (event) => {
        if (BackKeys.isBackKey(event.key)) {
            event.accepted = true
            ctl.onPopRequested()
        }
    }

    Component.onCompleted: {
        ctl.reload()
        Qt.callLater(() => { if (list.headerItem && !ctl.smart) list.headerItem.focusButton(0) })
    }
}
