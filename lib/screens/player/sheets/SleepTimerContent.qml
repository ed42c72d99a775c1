import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The sleep-timer page: while a timer runs, its panel (time left, "+15 min", cancel) and a
// divider; below, always, the eight durations. Redraws on every notice of the timer.
Item {
    id: content

    property alias player: timerModel.player
    property var onCancel: null
    property FocusNode firstFocus: null

    SleepTimerModel {
        id: timerModel
        view: content
        onCloseRequested: if (typeof content.onCancel === "function") content.onCancel()
    }

    Column {
        id: status
        objectName: "sleepTimerActiveStatus"
        visible: timerModel.active
        width: parent.width
        Rectangle {
            width: parent.width
            height: panel.implicitHeight + 32
            color: Qt.rgba(1, 0.76, 0.03, 0.1)
            Column {
                id: panel
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: Translations.t.videoControls.timerActive
                    color: "#FFC107"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sleepTimerRemaining"
                    text: timerModel.statusText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 14
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    PlayerSheetButton {
                        objectName: "extendButton"
                        kind: "outlined"
                        iconGlyph: 0xE145
                        text: Translations.t.videoControls.addTime({ amount: "15", unit: " min" })
                        onClicked: timerModel.extend()
                    }
                    PlayerSheetButton {
                        objectName: "cancelTimerButton"
                        fillColor: "#E53935"
                        iconGlyph: 0xE888
                        text: Translations.t.common.cancel
                        onClicked: timerModel.cancel()
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }
    }

    ListView {
        id: list
        objectName: "sleepDurations"
        anchors.top: status.visible ? status.bottom : parent.top
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: timerModel.durations
        delegate: PlayerSheetTile {
            required property var modelData
            required property int index
            objectName: "sleepDuration_" + modelData.minutes
            width: list.width
            leadingIcon: 0xE425
            title: modelData.label
            focusNode: index === 0 ? content.firstFocus : null
            onTap: function() { timerModel.chooseDuration(modelData.minutes) }
        }
    }
}
