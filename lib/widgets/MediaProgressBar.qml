import QtQuick
import Orbel

// The resume-position bar: viewOffset / duration (0 when the duration is below 1), clamped.
Rectangle {
    id: bar

    property real viewOffset: 0
    property real duration: 0
    property real barHeight: 4
    readonly property real value: duration < 1 ? 0 : Math.max(0, Math.min(1, viewOffset / duration))

    implicitHeight: barHeight
    height: barHeight
    color: Theme.colorScheme.surfaceContainerHighest

    Rectangle {
        objectName: "progressValue"
        width: parent.width * bar.value
        height: parent.height
        color: Theme.colorScheme.primary
    }
}
