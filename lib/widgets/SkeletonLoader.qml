import QtQuick
import Orbel

// The loading placeholder: a rounded box in the highest surface colour whose opacity pulses
// between 0.3 and 0.7 (1.5 s each way, eased; one pulse shared by every placeholder), with an
// optional child centred in it.
Rectangle {
    id: skeleton

    default property alias content: holder.data

    radius: MonoTokens.radiusSm
    color: Theme.colorScheme.surfaceContainerHighest
    opacity: SkeletonPulse.opacity

    Accessible.name: "skeleton-loader"
    Accessible.role: Accessible.Animation
    objectName: "skeleton-loader"

    // The shared pulse runs while some placeholder is shown.
    property bool pulseHeld: false
    function holdPulse() {
        if (visible === pulseHeld)
            return
        pulseHeld = visible
        pulseHeld ? SkeletonPulse.acquire() : SkeletonPulse.release()
    }
    onVisibleChanged: holdPulse()
    Component.onCompleted: holdPulse()
    Component.onDestruction: if (pulseHeld) SkeletonPulse.release()

    Item {
        id: holder
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
