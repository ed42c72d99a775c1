import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The item menu of a view: place one in a view that shows items and open it for an item with
// showForModel(model, index, card, byKeyboard) or show(item, card, byKeyboard). It draws the
// panel of entries, the add-to pickers and the file facts sheet that its state asks for, and
// passes on what changed through refreshRequested, listRefreshRequested and
// removedFromContinueWatching. While `isMenuOpen` the card ignores taps (MediaCard.menuOpen).
Item {
    id: menu

    property alias isInContinueWatching: state.isInContinueWatching
    property alias collectionId: state.collectionId
    readonly property alias isMenuOpen: state.isMenuOpen
    readonly property alias menuState: state

    signal refreshRequested(string ratingKey)
    signal listRefreshRequested()
    signal removedFromContinueWatching()

    function showForModel(model, index, anchor, byKeyboard) { state.showForModel(model, index, anchor, !!byKeyboard) }
    function show(item, anchor, byKeyboard) { state.show(item, anchor, !!byKeyboard) }
    // Cards call this on every pointer press, so a right click opens at the pointer.
    function storeTapPosition(item, x, y) {
        const p = item.mapToItem(null, x, y)
        state.storeTapPosition(p.x, p.y)
    }

    MediaContextMenuState {
        id: state
        view: menu
        onRefreshRequested: (key) => menu.refreshRequested(key)
        onListRefreshRequested: menu.listRefreshRequested()
        onRemovedFromContinueWatching: menu.removedFromContinueWatching()
    }

    // The widest label of the open panel, so the panel is made wide enough for every entry.
    FontMetrics { id: labelMetrics; font.pixelSize: Theme.textTheme.bodyLarge.pixelSize }
    function widestLabel(entries) {
        let widest = 0
        for (let i = 0; i < entries.length; ++i)
            widest = Math.max(widest, labelMetrics.advanceWidth(entries[i].label))
        return widest
    }
    // Row: 16 + icon 20 + 16 before the label and 16 after it; the panel's padding 8 each side.
    readonly property rect panelBox: state.popupOpen ? state.panelRect(widestLabel(state.popupEntries) + 68 + 16 + 2)
                                                     : state.popupRect

    // The panel of entries.
    Popup {
        id: panel
        objectName: "mediaMenuPanel"
        parent: T.Overlay.overlay
        visible: state.popupOpen
        x: menu.panelBox.x
        y: menu.panelBox.y
        width: menu.panelBox.width
        height: Math.min(menu.panelBox.height, list.contentHeight + 16)
        padding: 8
        modal: true
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        T.Overlay.modal: Rectangle { color: "transparent" }
        onClosed: state.choose("")
        // The first entry takes the keys however the menu was opened, so Enter and the arrows act
        // at once; opened by the pointer it shows no focus until a key is used.
        onOpened: FocusUtils.afterNextFrame(list, function() {
            if (panel.opened && list.itemAtIndex(0)) {
                list.currentIndex = 0
                list.itemAtIndex(0).forceActiveFocus()
            }
        })
        background: Rectangle {
            color: Theme.colorScheme.surface
            radius: MonoTokens.radiusSm
            border.width: 1
            border.color: MonoTokens.border
        }
        contentItem: FocusScope {
            focus: true
            // Keys that opened the menu (a held select, a back press) end here at their release.
            // Back closes the panel at its key-up through the back-key protocol, so the closing
            // press is not taken again by the page once the panel is gone.
            Keys.onPressed: (event) => {
                if (BackKeys.consumeSelectIfSuppressed(event, false)) return
                if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, false, function() {})
                else if (event.key === Qt.Key_Down) { list.incrementCurrentIndex(); list.currentItem.forceActiveFocus(); event.accepted = true }
                else if (event.key === Qt.Key_Up) { list.decrementCurrentIndex(); list.currentItem.forceActiveFocus(); event.accepted = true }
            }
            Keys.onReleased: (event) => {
                if (BackKeys.consumeSelectIfSuppressed(event, true)) return
                if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, true, function() { panel.close() })
            }
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                model: state.popupEntries
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                delegate: FocusableListTile {
                    required property var modelData
                    required property int index
                    objectName: "menuEntry_" + modelData.id
                    width: list.width
                    implicitHeight: 48
                    title: modelData.label
                    hoverColor: modelData.destructive ? Qt.rgba(0.9, 0.2, 0.2, 0.16)
                              : Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g, Theme.colorScheme.onSurface.b, 0.08)
                    leading: Component { AppIcon { icon: modelData.icon; size: 20; color: Theme.colorScheme.onSurface } }
                    onTap: function() { menu.menuState.choose(modelData.id) }
                }
            }
        }
    }

    // The playlist and collection pickers.
    Dialog {
        id: picker
        objectName: "mediaMenuPicker"
        parent: T.Overlay.overlay
        visible: state.pickerOpen
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 48)
        modal: true
        focus: true
        title: state.pickerTitle
        closePolicy: Popup.CloseOnPressOutside
        onClosed: state.choosePickerRow("")
        onOpened: FocusUtils.afterNextFrame(rows, function() { if (rows.itemAtIndex(0)) rows.itemAtIndex(0).forceActiveFocus() })
        // Up and Down step over rows that cannot be chosen; down from the last row is Cancel.
        function moveRow(from, step) {
            for (let i = from + step; i >= 0 && i < rows.count; i += step) {
                const row = state.pickerRows[i]
                if (!row || !row.enabled) continue
                rows.currentIndex = i
                rows.positionViewAtIndex(i, ListView.Contain)
                if (rows.itemAtIndex(i)) rows.itemAtIndex(i).forceActiveFocus()
                return
            }
            if (step > 0) pickerCancel.forceActiveFocus()
        }
        function backKey(event, released) {
            if (!BackKeys.isBackKey(event.key)) return
            if (released) BackKeys.handleBackKeyAction(event, true, function() { picker.close() })
            else BackKeys.handleBackKeyAction(event, false, function() {})
        }
        background: Rectangle { color: Theme.colorScheme.surface; radius: 20; border.width: 1; border.color: MonoTokens.border }
        header: Text {
            textFormat: Text.PlainText
            text: picker.title
            color: MonoTokens.text
            font.pixelSize: 20
            font.weight: Font.DemiBold
            padding: 24
        }
        contentItem: ListView {
            id: rows
            implicitHeight: Math.min(contentHeight, 420)
            clip: true
            model: state.pickerRows
            Keys.onPressed: (event) => picker.backKey(event, false)
            Keys.onReleased: (event) => picker.backKey(event, true)
            delegate: FocusableListTile {
                required property var modelData
                required property int index
                objectName: "pickerRow_" + modelData.key
                width: rows.width
                enabled: modelData.enabled
                opacity: enabled ? 1 : 0.5
                title: modelData.title
                subtitle: modelData.subtitle || ""
                leading: Component { AppIcon { icon: modelData.icon; size: 22; color: Theme.colorScheme.onSurface } }
                onTap: function() { if (modelData.enabled) menu.menuState.choosePickerRow(modelData.key) }
                Keys.onDownPressed: picker.moveRow(index, 1)
                Keys.onUpPressed: picker.moveRow(index, -1)
            }
        }
        footer: Item {
            implicitHeight: 56
            MonoTextButton {
                id: pickerCancel
                objectName: "pickerCancel"
                Keys.onUpPressed: picker.moveRow(rows.count, -1)
                Keys.onReleased: (event) => picker.backKey(event, true)
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: Translations.t.common.cancel
                onClicked: picker.close()
            }
        }
    }

    FileInfoBottomSheet {
        id: fileSheet
        title: state.fileInfoTitle
        sections: state.fileInfoSections
        onClosed: state.closeFileInfo()
    }
    // Opened and closed as the state changes, not bound to it: with its visibility bound, the
    // closed sheet kept the window drawing a frame on the GUI thread for every frame of an
    // animator elsewhere on the page (the Browse tab's loading ring), each holding the GUI
    // thread until the render thread had drawn the frame before, so a page's answer waited.
    Connections {
        target: state
        function onStateChanged() {
            if (state.fileInfoOpen && !fileSheet.visible) fileSheet.open()
            else if (!state.fileInfoOpen && fileSheet.visible) fileSheet.close()
        }
    }
}
