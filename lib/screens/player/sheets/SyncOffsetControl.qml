import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The editor of one delay: the offset, what it means, minus and plus buttons (tap 100 ms,
// hold 1 s every 200 ms), a ±5 s slider applied on release, and "Reset to 0ms".
Item {
    id: control

    property alias player: offsetModel.player
    property alias propertyName: offsetModel.propertyName
    property alias initialOffset: offsetModel.initialOffset
    property alias label: offsetModel.label
    // Told each applied offset (whole ms).
    property var onOffsetChanged: null
    property FocusNode firstFocus: null

    implicitHeight: column.implicitHeight + 32

    SyncOffsetModel {
        id: offsetModel
        onOffsetApplied: (offset) => { if (typeof control.onOffsetChanged === "function") control.onOffsetChanged(offset) }
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16

        Text {
            textFormat: Text.PlainText
            objectName: "offsetText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: offsetModel.offsetText
            color: "#FFFFFF"
            font.pixelSize: 48
            font.weight: Font.Bold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "offsetDescription"
            anchors.horizontalCenter: parent.horizontalCenter
            text: offsetModel.description
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 16
        }
        Row {
            width: parent.width
            spacing: 12
            StepButton {
                id: minus
                objectName: "minusStep"
                glyph: 0xE15B
                focusNode: control.firstFocus
                onTapped: offsetModel.decrement()
                onHoldStarted: offsetModel.startLongPressDecrement()
                onHoldEnded: offsetModel.stopLongPress()
                onNavigateRight: slider.forceActiveFocus()
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: Translations.t.videoControls.minusTime({ amount: "5", unit: "s" })
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            Slider {
                id: slider
                objectName: "offsetSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - minus.width * 2 - minusLabel.width * 2 - 4 * 12
                from: -5000
                to: 5000
                stepSize: 50
                snapMode: Slider.SnapAlways
                value: offsetModel.sliderValue
                onMoved: offsetModel.drag(value)
                onPressedChanged: if (!pressed) offsetModel.release()
                Keys.onReleased: (event) => { if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) offsetModel.release() }
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.24)
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: "#42A5F5"
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 18
                    height: 18
                    radius: 9
                    color: "#42A5F5"
                    border.width: slider.activeFocus && InputModeTracker.isKeyboardMode ? 2 : 0
                    border.color: "#FFFFFF"
                }
            }
            Text {
                textFormat: Text.PlainText
                id: minusLabel
                anchors.verticalCenter: parent.verticalCenter
                text: Translations.t.videoControls.addTime({ amount: "5", unit: "s" })
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            StepButton {
                glyph: 0xE145
                onTapped: offsetModel.increment()
                onHoldStarted: offsetModel.startLongPressIncrement()
                onHoldEnded: offsetModel.stopLongPress()
            }
        }
        PlayerSheetButton {
            objectName: "resetButton"
            anchors.horizontalCenter: parent.horizontalCenter
            iconGlyph: 0xF053
            text: Translations.t.videoControls.resetToZero
            enabled: offsetModel.canReset
            onClicked: offsetModel.reset()
        }
    }

    component StepButton: Rectangle {
        id: step
        property int glyph: 0
        property FocusNode focusNode: null
        signal tapped()
        signal holdStarted()
        signal holdEnded()
        signal navigateRight()
        width: 48
        height: 48
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.12)
        border.width: activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.borderWidth : 0
        border.color: FocusTheme.focusBorderColor
        activeFocusOnTab: true
        onFocusNodeChanged: if (focusNode) focusNode.item = step
        Component.onCompleted: if (focusNode) focusNode.item = step
        Keys.onPressed: (event) => {
            if (BackKeys.isSelectKey(event.key)) {
                if (!event.isAutoRepeat) step.tapped()
                event.accepted = true
            }
        }
        AppIcon { anchors.centerIn: parent; icon: step.glyph; size: 28; color: "#FFFFFF" }
        MouseArea {
            anchors.fill: parent
            pressAndHoldInterval: Qt.styleHints.mousePressAndHoldInterval
            property bool held: false
            onPressed: held = false
            onPressAndHold: { held = true; step.holdStarted() }
            onReleased: { if (held) step.holdEnded(); else step.tapped() }
            onCanceled: if (held) step.holdEnded()
        }
    }
}
