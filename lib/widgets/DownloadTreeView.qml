import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The download manager list: movies, then shows with their seasons and episodes, each row with
// its status symbol, title, progress and buttons. Select on a show or season opens or closes it;
// Right goes to the row's buttons, Left to the side rail, Back to the chip bar. Rows are built
// only for the visible part of the list.
FocusScope {
    id: tree
    objectName: "downloadTreeView"

    required property DownloadTreeModel model
    // The screen's chip bar has the focus: no row takes it by itself meanwhile.
    property bool suppressAutoFocus: false
    property var onNavigateLeft: null
    property var onBack: null

    function statusColor(name) {
        switch (name) {
        case "orange": return "#FB8C00"
        case "blue": return "#1E88E5"
        case "green": return "#43A047"
        case "red": return "#E53935"
        default: return "#9E9E9E"
        }
    }

    function focusFirstRow() {
        if (list.count === 0) return false
        list.currentIndex = 0
        list.positionViewAtIndex(0, ListView.Beginning)
        if (list.currentItem) list.currentItem.focusRow()
        return true
    }

    onSuppressAutoFocusChanged: if (!suppressAutoFocus) FocusUtils.afterNextFrame(tree, function() {
        if (tree.visible) tree.focusFirstRow()
    })

    Text {
        textFormat: Text.PlainText
        objectName: "downloadTreeEmpty"
        anchors.centerIn: parent
        visible: list.count === 0
        text: Translations.t.downloads.listEmpty
        color: MonoTokens.textMuted
        font.pixelSize: 16
    }

    ListView {
        id: list
        objectName: "downloadTreeList"
        anchors.fill: parent
        anchors.margins: 8
        model: tree.model
        clip: true
        focus: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // After a rebuild that moved rows, the focused key keeps its focus where it still exists.
        property string focusedKey: ""
        onCountChanged: {
            if (focusedKey.length === 0 || !tree.activeFocus) return
            const row = tree.model.rowOf(focusedKey)
            const target = row >= 0 ? row : Math.min(currentIndex, count - 1)
            if (target < 0) return
            currentIndex = target
            // Not when a key already moved the focus within the row meanwhile.
            FocusUtils.afterNextFrame(tree, function() {
                if (list.currentItem && !list.currentItem.holdsFocus()) list.currentItem.focusRow()
            })
        }

        delegate: Item {
            id: row
            objectName: "downloadRow_" + model.key
            required property int index
            required property var model
            readonly property var actions: model.actions
            // The button that last took the focus in this row (-1: the row itself). A new status
            // brings new buttons: the focus goes to the one now at that place, or the row.
            property int focusedButton: -1
            width: ListView.view.width
            height: 64

            onActionsChanged: if (focusedButton >= 0) Qt.callLater(function() {
                if (!tree.activeFocus || row.holdsFocus()) return
                if (row.actions.length > 0) row.focusButton(Math.min(row.focusedButton, row.actions.length - 1))
                else rowBody.forceActiveFocus()
            })

            function focusRow() { rowBody.forceActiveFocus() }
            function holdsFocus() {
                if (rowBody.activeFocus) return true
                for (let i = 0; i < buttons.count; ++i) if (buttons.itemAt(i) && buttons.itemAt(i).activeFocus) return true
                return false
            }
            // Focus to the row `delta` away; false at either end.
            function moveRow(delta) {
                const target = row.index + delta
                if (target < 0 || target >= list.count) return false
                list.currentIndex = target
                list.positionViewAtIndex(target, ListView.Contain)
                if (list.currentItem) list.currentItem.focusRow()
                return true
            }
            function focusButton(i) {
                const b = buttons.itemAt(i)
                if (b) b.forceActiveFocus()
                else rowBody.forceActiveFocus()
            }

            Item {
                id: rowBody
                objectName: "downloadRowBody_" + row.model.key
                anchors.fill: parent
                focus: row.ListView.isCurrentItem
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) {
                    list.currentIndex = row.index
                    list.focusedKey = row.model.key
                    row.focusedButton = -1
                }

                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        tree.model.toggleExpansion(row.index)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Left) {
                        if (typeof tree.onNavigateLeft === "function") tree.onNavigateLeft()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Right) {
                        if (row.actions.length > 0) row.focusButton(0)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Down) {
                        row.moveRow(1)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Up) {
                        event.accepted = row.moveRow(-1)
                    } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                        event.accepted = true
                    }
                }
                Keys.onReleased: (event) => {
                    if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && !event.isAutoRepeat) {
                        if (typeof tree.onBack === "function") tree.onBack()
                        event.accepted = true
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: rowBody.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBackground
                         : hover.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent"
                }
                HoverHandler { id: hover }
                TapHandler { onTapped: { rowBody.forceActiveFocus(); tree.model.toggleExpansion(row.index) } }

                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 8 + row.model.depth * 16
                    anchors.rightMargin: 8
                    spacing: 8

                    Item {
                        width: 20; height: parent.height
                        AppIcon {
                            anchors.centerIn: parent
                            visible: row.model.hasChildren
                            icon: row.model.expanded ? 0xE5CF : 0xE5CC
                            size: 20
                            color: MonoTokens.text
                        }
                    }
                    Item {
                        width: 20; height: parent.height
                        AppIcon {
                            objectName: "downloadRowStatus"
                            anchors.centerIn: parent
                            icon: row.model.statusIcon
                            size: 20
                            color: tree.statusColor(row.model.statusColor)
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 56 - 16 - buttonRow.width
                        spacing: 3
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: row.model.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: MonoTokens.text
                            font.pixelSize: 15
                            font.weight: row.model.hasChildren ? Font.DemiBold : Font.Normal
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: row.model.summary.length > 0
                            text: row.model.summary
                            color: MonoTokens.text
                            opacity: 0.6
                            font.pixelSize: 12
                        }
                        MediaProgressBar {
                            objectName: "downloadRowProgress"
                            visible: row.model.showProgress
                            width: parent.width
                            viewOffset: row.model.progress
                            duration: 1
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: row.model.progressLine.length > 0
                            text: row.model.progressLine
                            color: MonoTokens.text
                            opacity: 0.6
                            font.pixelSize: 12
                        }
                    }
                    Row {
                        id: buttonRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Repeater {
                            id: buttons
                            model: row.actions
                            delegate: Item {
                                id: button
                                required property var modelData
                                required property int index
                                objectName: "downloadAction_" + modelData.id
                                width: 36; height: 36
                                activeFocusOnTab: true
                                onActiveFocusChanged: if (activeFocus) row.focusedButton = index
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 18
                                    color: button.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBackground
                                         : buttonHover.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
                                }
                                AppIcon { anchors.centerIn: parent; icon: button.modelData.icon; size: 20; color: MonoTokens.text }
                                HoverHandler { id: buttonHover }
                                ToolTip.visible: buttonHover.hovered || (button.activeFocus && InputModeTracker.isKeyboardMode)
                                ToolTip.text: button.modelData.tooltip
                                ToolTip.delay: 500
                                TapHandler { onTapped: tree.model.trigger(row.index, button.modelData.id) }
                                Keys.onPressed: (event) => {
                                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                        tree.model.trigger(row.index, button.modelData.id)
                                        event.accepted = true
                                    } else if (event.key === Qt.Key_Left) {
                                        if (button.index === 0) rowBody.forceActiveFocus()
                                        else row.focusButton(button.index - 1)
                                        event.accepted = true
                                    } else if (event.key === Qt.Key_Right) {
                                        if (button.index + 1 < row.actions.length) {
                                            row.focusButton(button.index + 1)
                                            event.accepted = true
                                        }
                                    } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                                        if (!row.moveRow(event.key === Qt.Key_Up ? -1 : 1)) rowBody.forceActiveFocus()
                                        event.accepted = true
                                    } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                                        event.accepted = true
                                    }
                                }
                                Keys.onReleased: (event) => {
                                    if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && !event.isAutoRepeat) {
                                        if (typeof tree.onBack === "function") tree.onBack()
                                        event.accepted = true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
