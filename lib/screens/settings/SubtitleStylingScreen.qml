import QtQuick
import QtQuick.Controls.Basic
import Orbel

// Subtitle styling: three sliders (stored when let go, or when the arrow key is released) and
// three colour rows that open the colour picker (stored when it closes, also unchanged).
FocusedScrollScaffold {
    id: page
    objectName: "subtitleStylingScreen"

    title: Translations.t.screens.subtitleStyling

    SubtitleStylingScreenState { id: controller }

    readonly property var st: Translations.t.subtitlingStyling

    // A slider with its label and limits; while the slider has the keyboard focus the whole
    // section is lit as a focused settings row is (a ring on the primary-coloured handle alone
    // would not show).
    component SliderSection: Item {
        id: section
        property string which
        property string label
        property int value
        property real from
        property real to
        property int divisions
        property var format: null
        property Item upTarget: null
        property Item downTarget: null
        readonly property alias slider: slider
        function text(v) { return typeof format === "function" ? format(v) : String(v) }
        readonly property bool keyboardFocused: slider.activeFocus && InputModeTracker.isKeyboardMode
        width: parent.width
        implicitHeight: body.implicitHeight
        Rectangle {
            objectName: "sliderFocus_" + section.which
            anchors.fill: parent
            radius: MonoTokens.radiusMd
            color: section.keyboardFocused ? Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                                     Theme.colorScheme.onSurface.b, 0.10) : "transparent"
            border.width: FocusTheme.borderWidth
            border.color: section.keyboardFocused ? FocusTheme.focusBorderColor : "transparent"
            Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration } }
        }
        Column {
            id: body
            width: parent.width
            spacing: 4
            topPadding: 12
            bottomPadding: 12
            Item {
                width: parent.width - 32
                x: 16
                height: labelText.implicitHeight
                Text {
                    textFormat: Text.PlainText
                    id: labelText
                    text: section.label
                    color: MonoTokens.text
                    font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                    font.weight: Font.Medium
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "value_" + section.which
                    anchors.right: parent.right
                    text: section.text(section.value)
                    color: MonoTokens.text
                    font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                }
            }
            Row {
                x: 16
                width: parent.width - 32
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    id: minText
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.text(Math.round(section.from))
                    color: MonoTokens.textMuted
                    font.pixelSize: 12
                }
                Slider {
                    id: slider
                    objectName: "slider_" + section.which
                    width: parent.width - minText.width - maxText.width - 24
                    from: section.from
                    to: section.to
                    stepSize: (section.to - section.from) / section.divisions
                    snapMode: Slider.SnapAlways
                    value: section.value
                    activeFocusOnTab: true
                    KeyNavigation.up: section.upTarget
                    KeyNavigation.down: section.downTarget
                    onMoved: controller.slide(section.which, value)
                    onPressedChanged: if (!pressed) controller.slideEnded(section.which)
                    Keys.onReleased: (event) => {
                        if ((event.key === Qt.Key_Left || event.key === Qt.Key_Right) && !event.isAutoRepeat)
                            controller.slideEnded(section.which)
                    }
                    onActiveFocusChanged: if (activeFocus) page.ensureVisible(section)
                    ToolTip.visible: pressed
                    ToolTip.text: section.text(section.value)
                    background: Rectangle {
                        x: slider.leftPadding
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: slider.availableWidth
                        height: 4
                        radius: 2
                        color: MonoTokens.border
                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: Theme.colorScheme.primary
                        }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: 20
                        height: 20
                        radius: 10
                        color: Theme.colorScheme.primary
                        border.width: slider.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.borderWidth : 0
                        border.color: FocusTheme.focusBorderColor
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: maxText
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.text(Math.round(section.to))
                    color: MonoTokens.textMuted
                    font.pixelSize: 12
                }
            }
        }
    }

    component Divider: Rectangle {
        x: 16
        width: parent.width - 32
        height: 1
        color: MonoTokens.border
    }

    // Opens the colour picker for one colour row.
    function pickColor(which, label, hex) {
        picker.which = which
        picker.focusBack = page.Window.activeFocusItem
        picker.openWith(label, controller.hexToColor(hex))
    }

    SubtitleColorPicker {
        id: picker
        property string which
        property Item focusBack: null
        onChosen: (value) => controller.chooseColor(which, value)
        // Cancelling stores the colour it was opened with.
        onCancelled: controller.chooseColor(which, original)
        onClosed: if (focusBack) focusBack.forceActiveFocus()
    }

    Item {
        width: parent.width
        height: controller.loading ? page.flickable.height : card.implicitHeight + 48
        ProgressRing {
            anchors.centerIn: parent
            visible: controller.loading
            running: visible
        }
        SettingsCard {
            id: card
            y: 16
            visible: !controller.loading
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 880)
            heading: page.st.stylingOptions

            SliderSection {
                id: fontSection
                which: "fontSize"
                label: page.st.fontSize
                value: controller.fontSize
                from: 30; to: 80; divisions: 50
                downTarget: textRow
            }
            Divider {}
            SettingsTile {
                id: textRow
                objectName: "color_textColor"
                width: parent.width
                title: page.st.textColor
                subtitle: controller.textColor
                trailing: Component { ColorSwatch { hex: controller.textColor } }
                onTap: () => page.pickColor("textColor", page.st.textColor, controller.textColor)
                KeyNavigation.up: fontSection.slider
                KeyNavigation.down: borderSection.slider
                onActiveFocusChanged: if (activeFocus) page.ensureVisible(textRow)
            }
            Divider {}
            SliderSection {
                id: borderSection
                which: "borderSize"
                label: page.st.borderSize
                value: controller.borderSize
                from: 0; to: 5; divisions: 5
                upTarget: textRow
                downTarget: borderRow
            }
            Divider {}
            SettingsTile {
                id: borderRow
                objectName: "color_borderColor"
                width: parent.width
                title: page.st.borderColor
                subtitle: controller.borderColor
                trailing: Component { ColorSwatch { hex: controller.borderColor } }
                onTap: () => page.pickColor("borderColor", page.st.borderColor, controller.borderColor)
                KeyNavigation.up: borderSection.slider
                KeyNavigation.down: opacitySection.slider
                onActiveFocusChanged: if (activeFocus) page.ensureVisible(borderRow)
            }
            Divider {}
            SliderSection {
                id: opacitySection
                which: "backgroundOpacity"
                label: page.st.backgroundOpacity
                value: controller.backgroundOpacity
                from: 0; to: 100; divisions: 20
                format: (v) => v + "%"
                upTarget: borderRow
                downTarget: backgroundRow
            }
            Divider {}
            SettingsTile {
                id: backgroundRow
                objectName: "color_backgroundColor"
                width: parent.width
                title: page.st.backgroundColor
                subtitle: controller.backgroundColor
                trailing: Component { ColorSwatch { hex: controller.backgroundColor } }
                onTap: () => page.pickColor("backgroundColor", page.st.backgroundColor, controller.backgroundColor)
                KeyNavigation.up: opacitySection.slider
                onActiveFocusChanged: if (activeFocus) page.ensureVisible(backgroundRow)
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => fontSection.slider.forceActiveFocus())
}
