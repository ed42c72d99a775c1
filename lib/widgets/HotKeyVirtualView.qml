import QtQuick
import Orbel

// A key binding drawn as key caps in a wrapping row: one cap per modifier, then one for the key
// (HotKeyRecorder.keyLabels gives the labels in that order). A cap is the label at 12 px in the
// body text colour on the canvas colour, a thin divider-coloured border, corners of 3 and a
// small shadow 1 px below.
Flow {
    id: view

    property var keyLabels: []

    spacing: 8

    Repeater {
        model: view.keyLabels
        delegate: Item {
            id: cap
            required property string modelData
            objectName: "keyCap"
            width: label.implicitWidth + 10
            height: label.implicitHeight + 6

            Rectangle {
                y: 1
                width: parent.width
                height: parent.height
                radius: 3
                color: Qt.rgba(0, 0, 0, 0.3)
            }
            Rectangle {
                anchors.fill: parent
                radius: 3
                color: Theme.colorScheme.surface
                border.width: 1
                border.color: Theme.theme.dividerColor
            }
            Text {
                id: label
                objectName: "keyCapLabel"
                textFormat: Text.PlainText
                x: 5
                y: 3
                text: cap.modelData
                color: Theme.textTheme.bodyMedium.color
                font.pixelSize: 12
            }
        }
    }
}
