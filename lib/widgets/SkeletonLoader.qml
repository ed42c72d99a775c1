import QtQuick
import Orbel

// The loading placeholder: a rounded box in the highest surface colour whose opacity pulses
// between 0.3 and 0.7 (1.5 s each way, eased), with an optional child centred in it.
Rectangle {
    id: skeleton

    default property alias content: holder.data

    radius: MonoTokens.radiusSm
    color: Theme.colorScheme.surfaceContainerHighest
    opacity: 0.3

    Accessible.name: "skeleton-loader"
    Accessible.role: Accessible.Animation
    objectName: "skeleton-loader"

    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: skeleton.visible
        NumberAnimation { from: 0.3; to: 0.7; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.7; to: 0.3; duration: 1500; easing.type: Easing.InOutQuad }
    }

    Item {
        id: holder
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
