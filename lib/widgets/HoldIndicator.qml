import QtQuick
import Orbel

// A press-and-hold in progress over the held item: a primary-coloured outline and, at the top
// right, a ring that fills over the hold time. Shown only while `holding`; it starts empty on
// every new hold.
Item {
    id: indicator

    property bool holding: false
    property real cornerRadius: 8
    property int holdMs: 500
    property real progress: 0

    visible: holding
    z: 3

    onHoldingChanged: {
        fill.stop()
        progress = 0
        if (holding)
            fill.start()
    }
    // Made during a hold (its owner makes it at the first one): the ring fills from there.
    Component.onCompleted: if (holding) fill.start()

    NumberAnimation {
        id: fill
        target: indicator
        property: "progress"
        from: 0
        to: 1
        duration: indicator.holdMs
    }

    Rectangle {
        anchors.fill: parent
        radius: indicator.cornerRadius
        color: "transparent"
        border.width: 3
        border.color: Qt.rgba(Theme.colorScheme.primary.r, Theme.colorScheme.primary.g,
                              Theme.colorScheme.primary.b, 0.6)
    }

    Rectangle {
        anchors { top: parent.top; right: parent.right; margins: 8 }
        width: 32; height: 32; radius: 16
        // Behind the ring the colour that sets off the primary one, in light and dark themes.
        color: Qt.rgba(Theme.colorScheme.onPrimary.r, Theme.colorScheme.onPrimary.g,
                       Theme.colorScheme.onPrimary.b, 0.85)
        HoldRing {
            objectName: "holdRing"
            anchors.centerIn: parent
            value: indicator.progress
        }
    }
}
