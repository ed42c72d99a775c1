import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The shortcut editor: one card per player action with its binding; selecting a card records a
// new binding in the hotkey dialog; Reset in the bar puts every default back.
FocusedScrollScaffold {
    id: page
    objectName: "keyboardShortcutsScreen"

    title: Translations.t.settings.keyboardShortcuts

    KeyboardShortcutsScreenState {
        id: controller
        view: page
    }

    actions: [
        SettingsDialogButton {
            id: resetButton
            objectName: "resetShortcuts"
            text: Translations.t.common.reset
            onClicked: controller.reset()
            Keys.onDownPressed: { const first = shortcutRows.itemAt(0); if (first) first.tile.forceActiveFocus() }
        }
    ]

    Item {
        width: parent.width
        height: controller.loading ? page.flickable.height : list.implicitHeight + 48
        ProgressRing {
            anchors.centerIn: parent
            visible: controller.loading
            running: visible
        }
        Column {
            id: list
            y: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 880)
            spacing: 8
            visible: !controller.loading
            Repeater {
                id: shortcutRows
                model: controller.rows
                SettingsCard {
                    id: card
                    required property var modelData
                    required property int index
                    readonly property alias tile: tile
                    width: list.width
                    SettingsTile {
                        id: tile
                        objectName: "shortcut_" + card.modelData.actionId
                        width: parent.width
                        title: card.modelData.title
                        subtitle: card.modelData.actionId
                        showChevron: false
                        trailing: Component {
                            Rectangle {
                                width: binding.implicitWidth + 20
                                height: 30
                                radius: 6
                                color: "transparent"
                                border.width: 1
                                border.color: MonoTokens.border
                                Text {
                                    textFormat: Text.PlainText
                                    id: binding
                                    anchors.centerIn: parent
                                    text: card.modelData.binding
                                    color: MonoTokens.text
                                    font.family: "monospace"
                                    font.pixelSize: 13
                                }
                            }
                        }
                        onTap: () => controller.editHotkey(card.modelData.actionId)
                        onActiveFocusChanged: if (activeFocus) { page.focusedRow = card.index; page.ensureVisible(card) }
                        Keys.onUpPressed: { const p = shortcutRows.itemAt(card.index - 1); if (p) p.tile.forceActiveFocus(); else resetButton.forceActiveFocus() }
                        Keys.onDownPressed: { const n = shortcutRows.itemAt(card.index + 1); if (n) n.tile.forceActiveFocus() }
                    }
                }
            }
        }
    }

    // The first row takes the focus once the bindings are there. A changed binding builds the
    // rows anew, the focused one with them: the row that had the focus gets it back, unless the
    // keys have gone elsewhere meanwhile (a dialog, the bar).
    property bool focusedOnce: false
    property int focusedRow: 0
    function refocusRow() {
        const window = page.Window.window
        const focused = window ? window.activeFocusItem : null
        if (focused === resetButton || (focused && focused.objectName.startsWith("shortcut_")))
            return
        // Kept where the keys have gone out of the page (a dialog); taken back from the page
        // itself or the window's root, where a destroyed row leaves them.
        let inside = focused
        while (inside && inside !== page)
            inside = inside.parent
        if (focused && focused !== window.contentItem && !inside)
            return
        const row = shortcutRows.itemAt(Math.min(page.focusedRow, shortcutRows.count - 1))
        if (row)
            row.tile.forceActiveFocus()
    }
    Connections {
        target: controller
        function onChanged() {
            if (controller.loading)
                return
            if (page.focusedOnce) {
                Qt.callLater(page.refocusRow)
                return
            }
            page.focusedOnce = true
            Qt.callLater(() => { const first = shortcutRows.itemAt(0); if (first) first.tile.forceActiveFocus() })
        }
    }
}
