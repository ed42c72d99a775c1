import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The player options page: the presets card (save the options as a preset, load or delete one)
// and the options card (add, switch, edit, delete). Up and down move between the rows; on an
// option or preset row, right reaches its actions.
FocusedScrollScaffold {
    id: page
    objectName: "mpvConfigScreen"

    title: Translations.t.screens.mpvConfig

    MpvConfigScreenState {
        id: controller
        view: page
    }

    readonly property var m: Translations.t.mpvConfig

    function moveFocus(from, forward) {
        let next = from.nextItemInFocusChain(forward)
        while (next && next !== from && !next.objectName.startsWith("mpvRow"))
            next = next.nextItemInFocusChain(forward)
        if (!next || next === from)
            return
        const a = from.mapToItem(body, 0, 0).y, b = next.mapToItem(body, 0, 0).y
        if (forward ? b > a : b < a)
            next.forceActiveFocus()
    }

    Item {
        width: parent.width
        height: controller.loading ? page.flickable.height : body.implicitHeight + 48
        ProgressRing {
            anchors.centerIn: parent
            visible: controller.loading
            running: visible
        }
        Column {
            id: body
            y: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 880)
            spacing: 16
            visible: !controller.loading

            Keys.onPressed: (event) => {
                const focused = page.Window.activeFocusItem
                if (!focused || !focused.objectName.startsWith("mpvRow"))
                    return
                if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                    page.moveFocus(focused, event.key === Qt.Key_Down)
                    event.accepted = true
                }
            }

            SettingsCard {
                objectName: "presetsCard"
                width: body.width
                heading: page.m.presets
                SettingsTile {
                    id: saveRow
                    objectName: "mpvRow_savePreset"
                    width: parent.width
                    glyph: 0xE161
                    title: page.m.saveAsPreset
                    muted: controller.entries.length === 0
                    enabled: controller.entries.length > 0
                    activeFocusOnTab: enabled
                    showChevron: false
                    onTap: () => controller.showSavePresetDialog()
                    onActiveFocusChanged: if (activeFocus) page.ensureVisible(saveRow)
                }
                Text {
                    textFormat: Text.PlainText
                    visible: controller.presets.length === 0
                    x: 20
                    width: parent.width - 40
                    height: implicitHeight + 16
                    text: page.m.noPresets
                    color: MonoTokens.textMuted
                    font.pixelSize: Theme.textTheme.bodyMedium.pixelSize
                }
                Repeater {
                    model: controller.presets
                    SettingsTile {
                        id: presetRow
                        required property var modelData
                        required property int index
                        objectName: "mpvRow_preset_" + index
                        width: parent.width
                        glyph: 0xE2C7
                        title: modelData.name
                        subtitle: page.m.entriesCount({count: modelData.count})
                        trailing: Component {
                            Row {
                                spacing: 4
                                SettingsDialogButton {
                                    objectName: "loadPreset"
                                    text: page.m.loadPreset
                                    focusPolicy: Qt.NoFocus
                                    onClicked: controller.loadPresetByName(presetRow.modelData.name)
                                }
                                SettingsDialogButton {
                                    objectName: "deletePreset"
                                    text: page.m.deletePreset
                                    labelColor: Notices.errorColor()
                                    focusPolicy: Qt.NoFocus
                                    onClicked: controller.showDeletePresetDialog(presetRow.modelData.name)
                                }
                            }
                        }
                        onTap: () => controller.loadPresetByName(modelData.name)
                        // The delete key, or the context-menu key, asks to delete the preset.
                        Keys.onDeletePressed: controller.showDeletePresetDialog(modelData.name)
                        Keys.onMenuPressed: controller.showDeletePresetDialog(modelData.name)
                        onActiveFocusChanged: if (activeFocus) page.ensureVisible(presetRow)
                    }
                }
            }

            SettingsCard {
                objectName: "entriesCard"
                width: body.width
                heading: page.m.properties
                SettingsTile {
                    id: addRow
                    objectName: "mpvRow_add"
                    width: parent.width
                    glyph: 0xE145
                    title: page.m.addProperty
                    showChevron: false
                    onTap: () => controller.showEntryDialog(-1)
                    onActiveFocusChanged: if (activeFocus) page.ensureVisible(addRow)
                }
                Text {
                    textFormat: Text.PlainText
                    visible: controller.entries.length === 0
                    x: 20
                    width: parent.width - 40
                    height: implicitHeight + 16
                    text: page.m.noProperties
                    color: MonoTokens.textMuted
                    font.pixelSize: Theme.textTheme.bodyMedium.pixelSize
                }
                Repeater {
                    model: controller.entries
                    SettingsTile {
                        id: entryRow
                        required property var modelData
                        required property int index
                        objectName: "mpvRow_entry_" + index
                        width: parent.width
                        isSwitch: true
                        checked: modelData.isEnabled
                        muted: !modelData.isEnabled
                        title: modelData.key
                        subtitle: modelData.value
                        onTap: () => controller.toggleEntry(index)
                        trailing: Component {
                            Row {
                                spacing: 4
                                SettingsDialogButton {
                                    objectName: "editEntry"
                                    text: page.m.editProperty
                                    focusPolicy: Qt.NoFocus
                                    onClicked: controller.showEntryDialog(entryRow.index)
                                }
                                SettingsDialogButton {
                                    objectName: "deleteEntry"
                                    text: page.m.deleteProperty
                                    labelColor: Notices.errorColor()
                                    focusPolicy: Qt.NoFocus
                                    onClicked: controller.showDeleteEntryDialog(entryRow.index)
                                }
                            }
                        }
                        // Right edits the option; the delete or context-menu key asks to delete it.
                        Keys.onRightPressed: controller.showEntryDialog(index)
                        Keys.onDeletePressed: controller.showDeleteEntryDialog(index)
                        Keys.onMenuPressed: controller.showDeleteEntryDialog(index)
                        onActiveFocusChanged: if (activeFocus) page.ensureVisible(entryRow)
                    }
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => addRow.forceActiveFocus())
}
