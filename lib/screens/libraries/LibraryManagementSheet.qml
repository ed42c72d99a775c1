import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The management sheet: every library (hidden ones at half opacity) in the user's order, with
// a drag handle, a visibility button and an options button per row. Keys move a cursor over
// rows and columns; select on a row's handle starts moving it with Up and Down, select again
// stores the order, back restores it. The options open the four server actions, each confirmed.
FocusableBottomSheet {
    id: sheet
    objectName: "libraryManagementSheet"

    property var controller: null

    sizeFraction: 0.7
    minSizeFraction: 0.5
    maxSizeFraction: 0.95
    height: parent ? parent.height * shownFraction : 520
    width: parent ? Math.min(parent.width, 720) : 720

    property LibraryManagementSheetState state: null
    Component { id: stateComponent; LibraryManagementSheetState {} }
    readonly property var rowsByKey: {
        const map = {}
        if (controller) for (const row of controller.managementLibraries) map[row.key] = row
        return map
    }
    property string optionsKey: ""

    onAboutToShow: {
        if (state) state.destroy()
        const keys = controller ? controller.managementLibraries.map(r => r.key) : []
        state = stateComponent.createObject(sheet, { order: keys })
        state.reorderRequested.connect(function(order) { sheet.controller.reorderLibraries(order) })
        state.visibilityToggleRequested.connect(function(key) { sheet.controller.toggleLibraryVisibility(key) })
        state.optionsRequested.connect(function(key) { sheet.openOptions(key) })
        state.closeRequested.connect(sheet.close)
    }
    onOpened: keyScope.forceActiveFocus()
    onClosed: BackKeys.suppressAfterClose()

    function openOptions(key) {
        optionsKey = key
        optionsMenu.open()
    }

    Column {
        width: sheet.width
        BottomSheetHeader {
            width: parent.width
            title: Translations.t.libraries.manageLibraries
            icon: 0xF097
            showBorder: true
            sheet: sheet
        }
        FocusScope {
            id: keyScope
            objectName: "managementKeys"
            width: parent.width
            height: sheet.height - y
            focus: true
            Keys.onPressed: (event) => { if (sheet.state) event.accepted = sheet.state.handleKey(event.key, false, event.isAutoRepeat) }
            Keys.onReleased: (event) => { if (sheet.state) event.accepted = sheet.state.handleKey(event.key, true, event.isAutoRepeat) }

            ListView {
                id: list
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.state ? sheet.state.order : []
                currentIndex: sheet.state ? sheet.state.focusedIndex : 0
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
                delegate: Item {
                    id: row
                    required property string modelData
                    required property int index
                    readonly property var library: sheet.rowsByKey[modelData] || ({})
                    readonly property bool keyboard: InputModeTracker.isKeyboardMode
                    readonly property bool focusedRow: keyboard && sheet.state && sheet.state.focusedIndex === index
                    readonly property bool moving: sheet.state && sheet.state.movingIndex === index
                    objectName: "managementRow_" + modelData
                    width: list.width
                    height: 56
                    opacity: library.hidden ? 0.5 : 1
                    // The moving row's fill: the theme's primary container, unless that is the
                    // sheet's own surface (the mono themes), where the primary at low opacity
                    // shows it instead.
                    Rectangle {
                        objectName: "managementRowFill"
                        anchors.fill: parent
                        color: row.moving ? (Qt.colorEqual(Theme.colorScheme.primaryContainer, Theme.colorScheme.surface)
                                             ? Qt.rgba(Theme.colorScheme.primary.r, Theme.colorScheme.primary.g,
                                                       Theme.colorScheme.primary.b, 0.16)
                                             : Theme.colorScheme.primaryContainer)
                             : row.focusedRow && sheet.state.focusedColumn === 0 ? FocusTheme.focusBackground
                             : "transparent"
                    }
                    Row {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: row.moving ? 0xE8D5 : 0xE945
                            color: row.moving ? Theme.colorScheme.primary : Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.5)
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -8
                                cursorShape: Qt.OpenHandCursor
                                drag.target: null
                                property real startY: 0
                                onPressed: (mouse) => startY = mapToItem(list.contentItem, mouse.x, mouse.y).y
                                onReleased: (mouse) => {
                                    const y = mapToItem(list.contentItem, mouse.x, mouse.y).y
                                    const to = Math.max(0, Math.min(list.count, Math.round(y / row.height)))
                                    const from = row.index
                                    if (to !== from && to !== from + 1) sheet.state.reorder(from, to)
                                }
                            }
                        }
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; icon: row.library.icon || 0xE2C7 }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.width - 12 - 24 * 2 - 36 - 2 * 48 - 24
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: row.library.title || ""
                                elide: Text.ElideRight
                                color: MonoTokens.text
                                font.pixelSize: 15
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: !!row.library.serverName
                                width: parent.width
                                text: row.library.serverName || ""
                                elide: Text.ElideRight
                                color: MonoTokens.textMuted
                                font.pixelSize: 11
                            }
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Repeater {
                            model: 2
                            Item {
                                required property int index
                                readonly property bool lit: row.focusedRow && sheet.state.focusedColumn === index + 1
                                objectName: (index === 0 ? "visibility_" : "options_") + row.modelData
                                width: 40; height: 40
                                Rectangle { anchors.fill: parent; radius: 20; color: parent.lit ? FocusTheme.focusBackground : "transparent" }
                                AppIcon {
                                    anchors.centerIn: parent
                                    icon: index === 1 ? 0xE5D4 : row.library.hidden ? 0xE8F5 : 0xE8F4
                                }
                                MouseArea {
                                    id: buttonArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: {
                                        if (index === 0) sheet.controller.toggleLibraryVisibility(row.modelData)
                                        else sheet.openOptions(row.modelData)
                                    }
                                }
                                ToolTip.visible: buttonArea.containsMouse
                                ToolTip.text: index === 1 ? Translations.t.libraries.libraryOptions
                                            : row.library.hidden ? Translations.t.libraries.showLibrary : Translations.t.libraries.hideLibrary
                            }
                        }
                    }
                }
            }
        }
    }

    // The options of one library, then the confirmation of the chosen action.
    FocusableBottomSheet {
        id: optionsMenu
        objectName: "libraryOptionsSheet"
        initialFocusNode: firstOption
        height: optionsColumn.implicitHeight + 16
        readonly property var items: sheet.controller && sheet.optionsKey ? sheet.controller.libraryMenuItems(sheet.optionsKey) : []
        property var chosen: null
        onAboutToShow: chosen = null
        onClosed: {
            BackKeys.suppressAfterClose()
            if (chosen && sheet.opened) confirm.ask(chosen)
            else keyScope.forceActiveFocus()
        }
        FocusNode { id: firstOption; debugLabel: "LibraryOptionsInitialFocus" }
        Column {
            id: optionsColumn
            width: optionsMenu.width
            Text {
                textFormat: Text.PlainText
                x: 16
                height: 48
                verticalAlignment: Text.AlignVCenter
                text: (sheet.rowsByKey[sheet.optionsKey] || {}).title || ""
                color: MonoTokens.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Repeater {
                model: optionsMenu.items
                FocusableListTile {
                    required property var modelData
                    required property int index
                    objectName: "libraryAction_" + modelData.id
                    width: optionsColumn.width
                    title: modelData.label
                    focusNode: index === 0 ? firstOption : null
                    leading: Component { AppIcon { icon: modelData.icon } }
                    onTap: function() { optionsMenu.chosen = modelData; optionsMenu.close() }
                }
            }
        }
    }

    // Cancel answers no, Confirm (red for destructive actions) yes; a dismissal answers nothing.
    Popup {
        id: confirm
        objectName: "libraryActionConfirm"
        property var item: null
        parent: T.Overlay.overlay
        modal: true
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        width: Math.min(parent ? parent.width - 48 : 400, 420)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 24
        function ask(item) {
            confirm.item = item
            confirm.open()
        }
        onOpened: confirmButton.forceActiveFocus()
        onClosed: { BackKeys.suppressAfterClose(); keyScope.forceActiveFocus() }
        background: Rectangle { color: Theme.colorScheme.surface; radius: MonoTokens.radiusLg }
        contentItem: Column {
            spacing: 16
            Keys.onReleased: (event) => BackKeys.handleBackKeyAction(event, true, function() { confirm.close() })
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: confirm.item ? confirm.item.confirmationTitle : ""
                color: MonoTokens.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: confirm.item ? confirm.item.confirmationMessage : ""
                color: MonoTokens.textMuted
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                MonoTextButton {
                    id: cancelButton
                    objectName: "confirmCancel"
                    text: Translations.t.common.cancel
                    KeyNavigation.right: confirmButton
                    onClicked: confirm.close()
                }
                MonoTextButton {
                    id: confirmButton
                    objectName: "confirmAccept"
                    text: Translations.t.common.confirm
                    labelColor: confirm.item && confirm.item.isDestructive ? "#E53935" : MonoTokens.text
                    KeyNavigation.left: cancelButton
                    onClicked: {
                        const item = confirm.item
                        confirm.close()
                        if (item) sheet.controller.runLibraryAction(item.id, sheet.optionsKey)
                    }
                }
            }
        }
    }
}
