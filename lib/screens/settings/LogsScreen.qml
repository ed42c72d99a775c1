import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The log viewer: the in-memory log newest first, as loaded on opening or refresh; an entry
// with an error or a stack trace opens them on select. The bar refreshes, copies the whole log
// (for a bug report) and clears it.
FocusedScrollScaffold {
    id: page
    objectName: "logsScreen"

    title: Translations.t.screens.logs

    LogsScreenState {
        id: controller
        view: page
    }

    function levelColor(kind) {
        return kind === "info" ? "#2F80ED" : kind === "warning" ? "#F2994A"
             : kind === "error" ? Notices.errorColor() : "grey"
    }
    function levelIcon(kind) {
        return kind === "info" ? 0xE88E : kind === "warning" ? 0xE002 : kind === "error" ? 0xE000
             : kind === "debug" ? 0xE868 : 0xE061
    }

    component BarButton: SettingsDialogButton {
        property int glyph
        property string tip
        text: ""
        opacity: enabled ? 1 : 0.35
        contentItem: AppIcon { icon: parent.glyph; size: 22; color: MonoTokens.text }
        ToolTip.visible: hovered || (activeFocus && InputModeTracker.isKeyboardMode)
        ToolTip.text: tip
    }

    actions: [
        BarButton {
            id: refreshButton
            objectName: "refreshLogs"
            glyph: 0xE5D5
            tip: Translations.t.common.refresh
            onClicked: controller.loadLogs()
            KeyNavigation.right: copyButton.enabled ? copyButton : null
            Keys.onDownPressed: page.focusFirstEntry()
        },
        BarButton {
            id: copyButton
            objectName: "copyLogs"
            glyph: 0xE14D
            tip: Translations.t.logs.copyLogs
            enabled: controller.count > 0
            onClicked: controller.copyAllLogs()
            KeyNavigation.left: refreshButton
            KeyNavigation.right: clearButton
            Keys.onDownPressed: page.focusFirstEntry()
        },
        BarButton {
            id: clearButton
            objectName: "clearLogs"
            glyph: 0xE872
            tip: Translations.t.logs.clearLogs
            enabled: controller.count > 0
            onClicked: controller.clearLogs()
            KeyNavigation.left: copyButton
            Keys.onDownPressed: page.focusFirstEntry()
        }
    ]

    function focusFirstEntry() {
        const first = entries.itemAt(0)
        if (first)
            first.forceActiveFocus()
    }

    Item {
        width: parent.width
        height: Math.max(page.flickable.height, column.implicitHeight + 48)
        Column {
            id: column
            y: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 1000)
            spacing: 8

            Rectangle {
                objectName: "logsHeader"
                visible: controller.header.length > 0
                width: column.width
                height: headerText.implicitHeight + 24
                radius: MonoTokens.radiusMd
                color: Theme.colorScheme.surface
                border.width: 1
                border.color: MonoTokens.border
                Text {
                    textFormat: Text.PlainText
                    id: headerText
                    x: 12
                    y: 12
                    text: controller.header
                    color: MonoTokens.text
                    opacity: 0.6
                    font.family: "monospace"
                    font.pixelSize: 12
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "noLogs"
                visible: controller.count === 0
                width: column.width
                height: page.flickable.height - 120
                text: Translations.t.messages.noLogsAvailable
                color: MonoTokens.textMuted
                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            Repeater {
                id: entries
                model: controller.logs
                Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "logEntry_" + index
                    readonly property bool expandable: modelData.error.length > 0 || modelData.stackTrace.length > 0
                    property bool expanded: false
                    readonly property color tint: page.levelColor(modelData.levelKind)
                    width: column.width
                    height: content.implicitHeight + 24
                    radius: MonoTokens.radiusMd
                    color: Theme.colorScheme.surface
                    border.width: activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.borderWidth : 1
                    border.color: activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBorderColor : MonoTokens.border
                    activeFocusOnTab: true
                    onActiveFocusChanged: if (activeFocus) page.ensureVisible(card)
                    Keys.onPressed: (event) => {
                        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat && card.expandable) {
                            card.expanded = !card.expanded
                            event.accepted = true
                        } else if (event.key === Qt.Key_Down) {
                            const n = entries.itemAt(card.index + 1)
                            if (n) n.forceActiveFocus()
                            event.accepted = true
                        } else if (event.key === Qt.Key_Up) {
                            const p = entries.itemAt(card.index - 1)
                            if (p) p.forceActiveFocus(); else refreshButton.forceActiveFocus()
                            event.accepted = true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: card.expandable
                        onClicked: { card.forceActiveFocus(); card.expanded = !card.expanded }
                    }
                    Column {
                        id: content
                        x: 12
                        y: 12
                        width: card.width - 24
                        spacing: 8
                        Row {
                            width: parent.width
                            spacing: 12
                            AppIcon { icon: page.levelIcon(card.modelData.levelKind); size: 20; color: card.tint }
                            Column {
                                width: parent.width - 20 - 12 - (card.expandable ? 36 : 0)
                                spacing: 4
                                Row {
                                    spacing: 10
                                    Text {
                                        textFormat: Text.PlainText
                                        text: card.modelData.level
                                        color: card.tint
                                        font.pixelSize: 12
                                        font.weight: Font.Bold
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: card.modelData.time
                                        color: MonoTokens.text
                                        opacity: 0.6
                                        font.pixelSize: 12
                                    }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: card.modelData.message
                                    color: MonoTokens.text
                                    font.pixelSize: 14
                                    wrapMode: Text.WrapAnywhere
                                }
                            }
                            AppIcon {
                                visible: card.expandable
                                icon: card.expanded ? 0xE5CE : 0xE5CF
                                size: 24
                                color: MonoTokens.text
                                opacity: 0.6
                            }
                        }
                        Rectangle { visible: card.expanded; width: parent.width; height: 1; color: MonoTokens.border }
                        Repeater {
                            model: card.expanded ? [
                                { title: Translations.t.logs.error, text: card.modelData.error },
                                { title: Translations.t.logs.stackTrace, text: card.modelData.stackTrace }
                            ].filter(s => s.text.length > 0) : []
                            Column {
                                required property var modelData
                                width: content.width
                                spacing: 4
                                Text {
                                    textFormat: Text.PlainText
                                    text: modelData.title
                                    color: card.tint
                                    font.pixelSize: 13
                                    font.weight: Font.Bold
                                }
                                Rectangle {
                                    width: parent.width
                                    height: detail.implicitHeight + 16
                                    radius: 6
                                    color: Theme.dark ? "#212121" : "#EEEEEE"
                                    TextEdit {
                                        id: detail
                                        x: 8
                                        y: 8
                                        width: parent.width - 16
                                        readOnly: true
                                        selectByMouse: true
                                        text: modelData.text
                                        textFormat: TextEdit.PlainText
                                        color: MonoTokens.text
                                        font.family: "monospace"
                                        font.pixelSize: 12
                                        wrapMode: TextEdit.WrapAnywhere
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => { if (controller.count > 0) page.focusFirstEntry(); else refreshButton.forceActiveFocus() })
}
