import QtQuick
import Orbel

// A home user's round picture: the user's thumb from the network, clipped to a circle; while it
// loads, when it fails or when there is none, a filled circle with a person icon.
Item {
    id: avatar

    property var user: ({})
    property real size: 40
    readonly property string thumb: user && user.thumb ? user.thumb : ""
    readonly property bool showsImage: image.status === Image.Ready

    width: size
    height: size

    Rectangle {
        objectName: "avatarPlaceholder"
        anchors.fill: parent
        radius: width / 2
        visible: !avatar.showsImage
        color: Theme.colorScheme.surfaceContainerHighest
        border.width: 1
        border.color: MonoTokens.border

        AppIcon {
            anchors.centerIn: parent
            icon: 0xE7FD
            size: avatar.size * 0.6
            color: Theme.colorScheme.onSurface
        }
    }

    Image {
        id: image
        objectName: "avatarImage"
        anchors.fill: parent
        // Cut to a circle as it is decoded: a plain image, no mask effect.
        source: avatar.thumb.length > 0 ? "image://orbel/round/" + avatar.thumb : ""
        sourceSize: Qt.size(avatar.size * 2, avatar.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        visible: avatar.showsImage
    }
}
