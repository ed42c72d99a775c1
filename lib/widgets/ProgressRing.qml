import QtQuick
import Orbel

// The circular progress indicator: an arc that turns while running, in the text colour. The
// arc (ProgressArc, drawn with QtQuick.Shapes) is loaded by its address while the ring shows
// only: a screen that holds a hidden ring (the sign-in screen's waiting view) neither loads the
// shapes module nor makes the arc's layer before it shows.
Item {
    id: ring

    property bool running: visible
    property real size: 40
    property real strokeWidth: 3.5
    property color color: MonoTokens.text

    implicitWidth: size
    implicitHeight: size

    Loader {
        anchors.fill: parent
        active: ring.visible
        source: Qt.resolvedUrl("ProgressArc.qml")
        onLoaded: {
            item.size = Qt.binding(() => ring.size)
            item.strokeWidth = Qt.binding(() => ring.strokeWidth)
            item.color = Qt.binding(() => ring.color)
            item.running = Qt.binding(() => ring.running)
        }
    }
}
