import QtQuick
import Qt5Compat.GraphicalEffects

// The artwork's image drawn through an effect: blurred (spoiler protection) and clipped to the
// rounded corners, for artwork over a see-through page. A caller's own placeholder or error
// view shows above it while there is no image.
Item {
    // The artwork this draws for, and its image; set once by the artwork's loader.
    property Item artwork: null
    property Item image: null

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: artwork ? artwork.cornerRadius : 0
        visible: false
    }
    GaussianBlur {
        id: blur
        anchors.fill: parent
        source: image
        deviation: 12
        radius: 24
        samples: 25
        visible: false
    }
    OpacityMask {
        objectName: "artworkEffect"
        anchors.fill: parent
        source: artwork && artwork.blurred ? blur : image
        maskSource: mask
        opacity: image ? image.opacity : 0
    }
    Loader {
        anchors.fill: parent
        sourceComponent: artwork ? artwork.customView : null
    }
}
