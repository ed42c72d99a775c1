import QtQuick
import Orbel

// The plain artwork box of missing artwork: the highest surface colour, an optional icon centred.
Rectangle {
    id: box

    property int icon: 0
    property real iconSize: 32

    color: Theme.colorScheme.surfaceContainerHighest

    AppIcon {
        anchors.centerIn: parent
        icon: box.icon
        size: box.iconSize
        color: Theme.colorScheme.onSurface
    }
}
