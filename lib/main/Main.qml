import QtQuick
import Orbel

// The application's root view inside the host's main window.
Item {
    id: root

    Rectangle {
        anchors.fill: parent
        color: "#101114"

        Text {
            objectName: "placeholderTitle"
            anchors.centerIn: parent
            text: AppInfo.name
            color: "#F2F2F5"
            font.pixelSize: 96
            font.weight: Font.DemiBold
        }
    }
}
