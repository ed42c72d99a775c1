import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The colour picker of the subtitle styling page, in the application's own look and usable by
// arrows, select and back: a palette of primary colours (the current one focused), a colour
// wheel (hue round it, saturation outwards) with saturation and brightness levels under it,
// and a field for any "#RRGGBB" that shows the colour the wheel makes. Down walks palette,
// wheel, levels, field and buttons; on the wheel Left and Right turn the hue by 15°, on a level
// they move it by a tenth. Choosing a swatch, or Select anywhere with a whole colour, reports
// `chosen`; back or Cancel reports `cancelled`.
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
    // The colour of the wheel and levels; the field follows them and they follow the field.
    property real hue: 0
    property real saturation: 0
    property real brightness: 1
    property bool showingWheel: false

    function hexOf(c) {
        const pair = (v) => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return ("#" + pair(c.r) + pair(c.g) + pair(c.b)).toUpperCase()
    }
    // The field shows what the wheel and levels make.
    function showWheel() {
        showingWheel = true
        hex.text = hexOf(Qt.hsva(hue, saturation, brightness, 1))
        showingWheel = false
    }
    // The wheel and levels follow a whole colour in the field; a grey keeps the hue it had.
    function followField() {
        // The text itself, not `hex.complete`: that binding may not have followed the text yet.
        if (showingWheel || !/^#[0-9A-Fa-f]{6}$/.test(hex.text)) return
        const c = Qt.color(hex.text)
        if (c.hsvHue >= 0) hue = c.hsvHue
        saturation = c.hsvSaturation
        brightness = c.hsvValue
    }
    function chooseField() { if (hex.complete) choose(Qt.color(hex.text)) }

    function openWith(label, colour) {
        title = label
        original = colour
        answered = false
        hex.text = String(colour).toUpperCase().slice(0, 7)
        followField()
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
                            else wheel.forceActiveFocus()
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
        ColorWheel {
            id: wheel
            objectName: "colorWheel"
            anchors.horizontalCenter: parent.horizontalCenter
            hue: picker.hue
            saturation: picker.saturation
            brightness: picker.brightness
            onPicked: (h, s) => { picker.hue = h; picker.saturation = s; picker.showWheel() }
            Keys.onUpPressed: picker.focusSwatch(picker.palette.length - picker.columns)
            Keys.onDownPressed: saturationLevel.forceActiveFocus()
            Keys.onPressed: (event) => {
                if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) { picker.chooseField(); event.accepted = true }
            }
        }
        ColorLevelSlider {
            id: saturationLevel
            objectName: "colorSaturation"
            width: parent.width
            value: picker.saturation
            fromColor: Qt.hsva(picker.hue, 0, picker.brightness, 1)
            toColor: Qt.hsva(picker.hue, 1, picker.brightness, 1)
            onMoved: (v) => { picker.saturation = v; picker.showWheel() }
            Keys.onUpPressed: wheel.forceActiveFocus()
            Keys.onDownPressed: brightnessLevel.forceActiveFocus()
            Keys.onPressed: (event) => {
                if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) { picker.chooseField(); event.accepted = true }
            }
        }
        ColorLevelSlider {
            id: brightnessLevel
            objectName: "colorBrightness"
            width: parent.width
            value: picker.brightness
            fromColor: "black"
            toColor: Qt.hsva(picker.hue, picker.saturation, 1, 1)
            onMoved: (v) => { picker.brightness = v; picker.showWheel() }
            Keys.onUpPressed: saturationLevel.forceActiveFocus()
            Keys.onDownPressed: hex.forceActiveFocus()
            Keys.onPressed: (event) => {
                if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) { picker.chooseField(); event.accepted = true }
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
            onTextChanged: picker.followField()
            onAccepted: if (complete) selectButton.forceActiveFocus()
            Keys.onUpPressed: brightnessLevel.forceActiveFocus()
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
