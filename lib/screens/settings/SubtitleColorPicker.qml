import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The colour picker of the subtitle styling page, in the application's own look and usable by
// arrows, select and back: a palette of primary colours (the current one focused) and a field
// for any "#RRGGBB". Choosing a swatch or Select reports `chosen`; back or Cancel reports
// `cancelled`.
Popup {
    id: picker
    property string title
    property color original: "white"
    signal chosen(color value)
    signal cancelled()

    readonly property var palette: ["#FFFFFF", "#C0C0C0", "#808080", "#000000", "#FF0000", "#FF8000", "#FFFF00",
        "#80FF00", "#00FF00", "#00FFFF", "#0080FF", "#0000FF", "#8000FF", "#FF00FF", "#FF0080", "#804000"]
    readonly property int columns: 8
    property bool answered: false

    function openWith(label, colour) {
        title = label
        original = colour
        answered = false
        hex.text = String(colour).toUpperCase().slice(0, 7)
        open()
    }
    function choose(value) {
        answered = true
        chosen(value)
        close()
    }
    function focusSwatch(index) {
        const swatch = swatches.itemAt(Math.max(0, Math.min(palette.length - 1, index)))
        if (swatch) swatch.forceActiveFocus()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, (parent ? parent.width : 480) - 48)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    onOpened: {
        const current = String(original).toUpperCase().slice(0, 7)
        focusSwatch(Math.max(0, palette.indexOf(current)))
    }
    onClosed: {
        if (!answered) cancelled()
        // Closed on a back key-down: that key's release must not reach the page below.
        BackKeys.suppressAfterClose()
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32) }
    background: Rectangle {
        color: Theme.colorScheme.surface
        radius: 20
        border.width: 1
        border.color: MonoTokens.border
    }

    contentItem: Column {
        spacing: 16
        Text {
            textFormat: Text.PlainText
            objectName: "colorPickerTitle"
            width: parent.width
            text: picker.title
            color: MonoTokens.text
            font.pixelSize: 20
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Grid {
            id: grid
            columns: picker.columns
            spacing: 8
            readonly property real cell: (parent.width - spacing * (columns - 1)) / columns
            Repeater {
                id: swatches
                model: picker.palette
                Item {
                    id: swatch
                    required property string modelData
                    required property int index
                    readonly property bool current: String(picker.original).toUpperCase().slice(0, 7) === modelData
                    readonly property bool ringShown: (activeFocus && InputModeTracker.isKeyboardMode) || pointer.containsMouse
                    objectName: "swatch_" + modelData.slice(1)
                    width: grid.cell
                    height: grid.cell
                    activeFocusOnTab: true
                    // The ring lies around the swatch, clear of it, so it shows on every colour
                    // (a ring drawn on the white swatch was white on white).
                    Rectangle {
                        objectName: "swatchRing"
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        visible: swatch.ringShown
                        border.width: FocusTheme.borderWidth
                        border.color: swatch.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBorderColor
                                                                                          : MonoTokens.textMuted
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: FocusTheme.borderWidth + 3
                        radius: 8
                        color: swatch.modelData
                        border.width: 1
                        border.color: MonoTokens.border
                        // The colour in use now.
                        AppIcon {
                            anchors.centerIn: parent
                            visible: swatch.current
                            icon: 0xE5CA
                            size: Math.round(parent.height * 0.55)
                            readonly property color fill: Qt.color(swatch.modelData)
                            // Black on light colours (yellow and green too), white on dark ones.
                            color: 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b > 0.5 ? "black" : "white"
                        }
                    }
                    Keys.onPressed: (event) => {
                        const row = Math.floor(index / picker.columns)
                        const rows = Math.ceil(picker.palette.length / picker.columns)
                        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
                            picker.choose(Qt.color(modelData))
                        } else if (event.key === Qt.Key_Left) {
                            picker.focusSwatch(index - 1)
                        } else if (event.key === Qt.Key_Right) {
                            picker.focusSwatch(index + 1)
                        } else if (event.key === Qt.Key_Up) {
                            if (row > 0) picker.focusSwatch(index - picker.columns)
                        } else if (event.key === Qt.Key_Down) {
                            if (row < rows - 1) picker.focusSwatch(index + picker.columns)
                            else hex.forceActiveFocus()
                        } else {
                            return
                        }
                        event.accepted = true
                    }
                    MouseArea {
                        id: pointer
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picker.choose(Qt.color(swatch.modelData))
                    }
                }
            }
        }
        TextField {
            id: hex
            objectName: "colorHexField"
            width: parent.width
            color: MonoTokens.text
            font.pixelSize: 15
            font.family: "monospace"
            maximumLength: 7
            validator: RegularExpressionValidator { regularExpression: /^#[0-9A-Fa-f]{0,6}$/ }
            leftPadding: Theme.theme.input.paddingHorizontal + 40
            topPadding: Theme.theme.input.paddingVertical
            bottomPadding: Theme.theme.input.paddingVertical
            readonly property bool complete: /^#[0-9A-Fa-f]{6}$/.test(text)
            onAccepted: if (complete) selectButton.forceActiveFocus()
            Keys.onUpPressed: picker.focusSwatch(picker.palette.length - picker.columns)
            Keys.onDownPressed: (complete ? selectButton : cancelButton).forceActiveFocus()
            background: Rectangle {
                radius: Theme.theme.input.radius
                color: Theme.theme.input.fillColor
                border.width: Theme.theme.input.borderWidth
                border.color: hex.activeFocus ? Theme.theme.input.focusedBorderColor : Theme.theme.input.borderColor
                ColorSwatch {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 6
                    hex: hex.complete ? hex.text : "#00000000"
                }
            }
        }
        DialogButtonRow {
            anchors.right: parent.right
            spacing: 8
            SettingsDialogButton {
                id: cancelButton
                objectName: "cancelButton"
                text: Translations.t.common.cancel
                onClicked: picker.close()
                Keys.onRightPressed: if (hex.complete) selectButton.forceActiveFocus()
                Keys.onUpPressed: hex.forceActiveFocus()
            }
            SettingsDialogButton {
                id: selectButton
                objectName: "selectButton"
                enabled: hex.complete
                text: Translations.t.common.save
                onClicked: picker.choose(Qt.color(hex.text))
                Keys.onLeftPressed: cancelButton.forceActiveFocus()
                Keys.onUpPressed: hex.forceActiveFocus()
            }
        }
    }
}
