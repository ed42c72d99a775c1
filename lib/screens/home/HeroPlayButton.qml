import QtQuick
import Orbel

// The carousel's white play pill: with progress a small bar and the minutes left, else "Play".
Rectangle {
    id: button
    objectName: "heroPlayButton"

    property var page: ({})
    signal clicked()

    width: row.implicitWidth + 48
    height: row.implicitHeight + 24
    radius: 24
    color: "white"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        AppIcon { icon: 0xE037; size: 20; color: "black"; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            visible: !!button.page.hasProgress
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 6
            radius: 3
            color: Qt.rgba(0, 0, 0, 0.26)
            Rectangle {
                width: parent.width * (button.page.playedFraction || 0)
                height: parent.height
                radius: 2
                color: "black"
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "heroPlayLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.page.playLabel || ""
            color: "black"
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
}
