import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The download manager list: movies, then shows with their seasons and episodes, each row with
// its status symbol, title, progress and buttons. Select on a show or season opens or closes it;
// Right goes to the row's buttons, Left to the side rail, Back to the chip bar. Rows are built
// only for the visible part of the list, and kept light: plain texts of the symbol font, a row's
// two button places stay while its status changes (so does the focus on them), and the pointer's
// handlers, the button highlight and the tooltip are one for the whole list.
FocusScope {
    id: tree
    objectName: "downloadTreeView"

    required property DownloadTreeModel model
    // The screen's chip bar has the focus: no row takes it by itself meanwhile.
    property bool suppressAutoFocus: false
    // Once the chip bar lets go, the first row takes the focus when the list is drawn, if this
    // says it may (the focus may have gone elsewhere meanwhile); always without it.
    property var mayTakeFocus: null
    property var onNavigateLeft: null
    property var onBack: null

    // The row and the button under the pointer (one handler for the whole list finds them) and
    // the button holding the focus; the lit button carries the highlight and the tooltip.
    property Item hoveredRow: null
    property Item hoveredButton: null
    property Item focusedButton: null
    readonly property bool buttonFocusLit: focusedButton !== null && focusedButton.activeFocus
                                           && InputModeTracker.isKeyboardMode
    readonly property Item litButton: buttonFocusLit ? focusedButton : hoveredButton

    // The symbols' font: the filled symbols at 20 px, one value for every row.
    readonly property font symbolFont: Qt.font({ family: AppIconFont.filledFamily, weight: Font.Bold, pixelSize: 20 })

    function statusColor(name) {
        switch (name) {
        case "orange": return "#FB8C00"
        case "blue": return "#1E88E5"
        case "green": return "#43A047"
        case "red": return "#E53935"
        default: return "#9E9E9E"
        }
    }

    function updateHover() {
        if (!listHover.hovered) {
            hoveredRow = null
            hoveredButton = null
            return
        }
        const p = listHover.point.position
        const row = rowAt(p)
        hoveredRow = row
        hoveredButton = row ? row.buttonAt(row.mapFromItem(list, p.x, p.y)) : null
    }
    function tapAt(p) {
        const row = rowAt(p)
        if (row) row.tapped(row.mapFromItem(list, p.x, p.y))
    }
    // The row at `p`, a point in the list.
    function rowAt(p) { return list.itemAt(p.x + list.contentX, p.y + list.contentY) }

    function focusFirstRow() {
        if (list.count === 0) return false
        list.currentIndex = 0
        list.positionViewAtIndex(0, ListView.Beginning)
        if (list.currentItem) list.currentItem.focusRow()
        return true
    }

    // Asked again once drawn: Back to the chips before the frame keeps the focus there.
    onSuppressAutoFocusChanged: if (!suppressAutoFocus) FocusUtils.afterNextFrame(tree, function() {
        if (tree.visible && !tree.suppressAutoFocus && (typeof tree.mayTakeFocus === "function" ? tree.mayTakeFocus() : !tree.activeFocus))
            tree.focusFirstRow()
    })

    // A row button: a symbol that takes the focus. Its row handles its keys (they reach the row
    // from the focused button) and taps. A plain text of the symbol font, with no bindings a
    // row does not need: a screen of rows makes twenty of them at once.
    component RowButton: Text {
        id: button
        required property Item owner
        required property int slot
        property string action: ""
        objectName: "downloadAction_" + action
        visible: action.length > 0
        width: 36
        height: 36
        y: 14  // centred in the 64 high row
        textFormat: Text.PlainText
        text: visible ? String.fromCodePoint(owner.iconOf(action)) : ""
        font: tree.symbolFont
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: MonoTokens.text
        activeFocusOnTab: true  // Tab passes over it while hidden
        onActiveFocusChanged: if (activeFocus) owner.buttonFocused(button)
        Accessible.ignored: true  // a symbol, not a text to read out
    }

    // Made only while the list is empty: a list with rows never lays out its text.
    Loader {
        anchors.centerIn: parent
        active: list.count === 0
        sourceComponent: Component {
            Text {
                textFormat: Text.PlainText
                objectName: "downloadTreeEmpty"
                text: Translations.t.downloads.listEmpty
                color: MonoTokens.textMuted
                font.pixelSize: 16
            }
        }
    }

    // Under the lit button (a negative z puts it below the button's symbol).
    Rectangle {
        objectName: "downloadButtonHighlight"
        parent: tree.litButton
        visible: tree.litButton !== null
        anchors.fill: parent
        z: -1
        radius: 18
        color: tree.buttonFocusLit ? FocusTheme.focusBackground : Qt.rgba(0.5, 0.5, 0.5, 0.15)
    }

    // Made when a button is first lit: most visits never show a tooltip, and a popup is costly
    // to create with the tab.
    onLitButtonChanged: if (litButton !== null) toolTipLoader.active = true
    Loader {
        id: toolTipLoader
        active: false
        sourceComponent: Component {
            ToolTip {
                parent: tree.litButton
                visible: tree.litButton !== null && text.length > 0
                text: tree.litButton ? tree.model.actionTooltip(tree.litButton.action) : ""
                delay: 500
            }
        }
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
        onContentYChanged: tree.updateHover()

        HoverHandler {
            id: listHover
            onPointChanged: tree.updateHover()
            onHoveredChanged: tree.updateHover()
        }
        TapHandler { onTapped: (eventPoint) => tree.tapAt(eventPoint.position) }

        // Where the focus last was: the row's key and its button place (-1: the row itself).
        property string focusedKey: ""
        property int focusedSlot: -1
        // The same, taken before a rebuild that may move rows, to go back to after it.
        property string restoreKey: ""
        property int restoreSlot: -1
        property int restoreIndex: -1
        property bool restoring: false

        function noteFocus(row, slot) {
            currentIndex = row.index
            focusedKey = row.key
            focusedSlot = slot
        }

        // After a rebuild the focused key keeps its place (its row or the button now at the same
        // place in it) where it still exists, else the row now at its index.
        function restoreFocus() {
            if (!restoring) return
            restoring = false
            if (!tree.activeFocus || count === 0) return
            const row = tree.model.rowOf(restoreKey)
            currentIndex = row >= 0 ? row : Math.min(restoreIndex, count - 1)
            if (!currentItem) return
            if (row >= 0) currentItem.focusSlot(restoreSlot)
            else currentItem.focusRow()
        }

        Connections {
            target: tree.model
            function onModelAboutToBeReset() {
                list.restoreKey = list.focusedKey
                list.restoreSlot = list.focusedSlot
                list.restoreIndex = list.currentIndex
                list.restoring = list.focusedKey.length > 0 && tree.activeFocus
            }
            function onModelReset() { Qt.callLater(list.restoreFocus) }
        }

        delegate: Item {
            id: row
            required property int index
            required property string key
            required property string title
            required property int depth
            required property bool hasChildren
            required property bool expanded
            required property int statusIcon
            required property string statusColor
            required property real progress
            required property bool showProgress
            required property string detail
            required property string firstAction
            required property string secondAction
            readonly property int actionCount: (firstAction.length > 0 ? 1 : 0) + (secondAction.length > 0 ? 1 : 0)
            readonly property real buttonsWidth: actionCount > 0 ? actionCount * 36 + (actionCount - 1) * 4 : 0
            readonly property real indent: 8 + depth * 16

            objectName: "downloadRow_" + key
            width: ListView.view.width
            height: 64

            // A new status can take away the focused button's place: the focus goes to the one
            // now at the nearest place, or to the row.
            onActionCountChanged: {
                if (!tree.activeFocus || list.focusedKey !== row.key || list.focusedSlot < 0) return
                focusSlot(list.focusedSlot)
            }
            ListView.onPooled: if (tree.hoveredRow === row) {
                tree.hoveredRow = null
                tree.hoveredButton = null
            }

            function focusRow() { rowBody.forceActiveFocus() }
            function holdsFocus() { return rowBody.activeFocus || button0.activeFocus || button1.activeFocus }
            // The button at `slot`, or the last one when there are fewer; the row without any.
            function focusSlot(slot) {
                const at = Math.min(slot, actionCount - 1)
                const target = at < 0 ? rowBody : at === 0 ? button0 : button1
                if (!target.activeFocus) target.forceActiveFocus()
            }
            // A tap at `point` (in the row): its button's action, else the row focused and
            // opened or closed.
            function tapped(point) {
                const button = buttonAt(point)
                if (button) {
                    tree.model.trigger(row.index, button.action)
                } else {
                    rowBody.forceActiveFocus()
                    tree.model.toggleExpansion(row.index)
                }
            }
            function buttonAt(point) {
                for (const b of [button0, button1]) {
                    if (b.visible && b.contains(b.mapFromItem(rowBody, point.x, point.y))) return b
                }
                return null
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
            function iconOf(action) { return tree.model.actionIcon(action) }
            function buttonFocused(button) {
                list.noteFocus(row, button.slot)
                tree.focusedButton = button
            }
            function backReleased(event) {
                if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && !event.isAutoRepeat) {
                    if (typeof tree.onBack === "function") tree.onBack()
                    event.accepted = true
                }
            }
            function buttonKeyPressed(button, event) {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    tree.model.trigger(row.index, button.action)
                } else if (event.key === Qt.Key_Left) {
                    focusSlot(button.slot - 1)
                } else if (event.key === Qt.Key_Right) {
                    // The last button stays.
                    if (button.slot + 1 < actionCount) focusSlot(button.slot + 1)
                } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                    if (!moveRow(event.key === Qt.Key_Up ? -1 : 1)) rowBody.forceActiveFocus()
                } else if (event.key !== Qt.Key_Escape && event.key !== Qt.Key_Back) {
                    return
                }
                event.accepted = true
            }

            Item {
                id: rowBody
                objectName: "downloadRowBody_" + row.key
                anchors.fill: parent
                focus: row.ListView.isCurrentItem
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) list.noteFocus(row, -1)

                Keys.onPressed: (event) => {
                    if (button0.activeFocus || button1.activeFocus) {
                        row.buttonKeyPressed(button0.activeFocus ? button0 : button1, event)
                        return
                    }
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        tree.model.toggleExpansion(row.index)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Left) {
                        if (typeof tree.onNavigateLeft === "function") tree.onNavigateLeft()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Right) {
                        if (row.actionCount > 0) row.focusSlot(0)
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
                Keys.onReleased: (event) => row.backReleased(event)

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: rowBody.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBackground
                         : tree.hoveredRow === row ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent"
                }
                // The expander (shows and seasons) and the status symbol, 8 px apart, each a
                // plain text of the symbol font (a styled text of both costs more to lay out).
                Text {
                    objectName: "downloadRowExpander"
                    visible: row.hasChildren
                    x: row.indent
                    y: 22
                    width: 20
                    height: 20
                    textFormat: Text.PlainText
                    text: visible ? String.fromCodePoint(row.expanded ? 0xE5CF : 0xE5CC) : ""
                    font: tree.symbolFont
                    color: MonoTokens.text
                    Accessible.ignored: true
                }
                Text {
                    objectName: "downloadRowStatus"
                    x: row.indent + 28
                    y: 22
                    width: 20
                    height: 20
                    textFormat: Text.PlainText
                    text: String.fromCodePoint(row.statusIcon)
                    font: tree.symbolFont
                    color: tree.statusColor(row.statusColor)
                    Accessible.ignored: true
                }

                // Title, then the detail line and the progress bar: a show or season shows its
                // episode count above the bar, a running download its percent and speed below it.
                Item {
                    x: row.indent + 56
                    width: rowBody.width - row.indent - 8 - 72 - row.buttonsWidth
                    height: title.height + (detailText.visible ? 3 + detailText.height : 0)
                            + (bar.visible ? 3 + bar.height : 0)
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        id: title
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: MonoTokens.text
                        font.pixelSize: 14
                        font.weight: row.hasChildren ? Font.DemiBold : Font.Normal
                    }
                    Text {
                        id: detailText
                        textFormat: Text.PlainText
                        visible: row.detail.length > 0
                        y: row.hasChildren || !bar.visible ? title.height + 3 : bar.y + bar.height + 3
                        text: row.detail
                        color: MonoTokens.text
                        opacity: 0.6
                        font.pixelSize: 12
                    }
                    MediaProgressBar {
                        id: bar
                        objectName: "downloadRowProgress"
                        visible: row.showProgress
                        y: row.hasChildren && detailText.visible ? detailText.y + detailText.height + 3 : title.height + 3
                        width: parent.width
                        viewOffset: row.progress
                        duration: 1
                    }
                }

                RowButton {
                    id: button0
                    owner: row
                    slot: 0
                    action: row.firstAction
                    x: rowBody.width - 16 - row.buttonsWidth
                }
                RowButton {
                    id: button1
                    owner: row
                    slot: 1
                    action: row.secondAction
                    x: button0.x + 40
                }
            }
        }
    }
}
