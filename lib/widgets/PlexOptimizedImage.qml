import QtQuick
import Orbel

// Artwork of a server item at the size it is shown: the downloaded copy when its file exists,
// else the server's image asked for at this size in physical pixels (the server scales it),
// decoded at that height and kept in the image caches. A pulsing placeholder while it loads;
// a plain box with the fallback icon when there is nothing to load or loading failed.
// Grids hold many of these at once, so it is a handful of items: one box serves as the
// placeholder and the fallback, and loaders hold whatever is rarely needed (the blur, or a
// caller's own placeholder or error view).
Item {
    id: artwork

    property string serverId: ""
    property string imagePath: ""
    // "poster" for posters, "thumb" for 16:9 stills.
    property string imageType: "poster"
    property string localFilePath: ""
    property bool offline: false
    property int fallbackIcon: 0xE404
    // Draw through a Gaussian blur (spoiler protection).
    property bool blurred: false
    property real cornerRadius: 0
    // Rounded corners are cut by painting this colour (the page behind the artwork) over them;
    // cheaper than an effect per card while scrolling. Transparent: clip through an effect.
    property color cornerColor: Theme.background
    property Component placeholder: null
    property Component errorView: null

    // The downloaded copy (a file check on every evaluation), else the network source.
    readonly property string localSource: ArtworkSource.localSource(localFilePath)
    // The size the layout gives, once the whole card around the artwork is made; until then
    // nothing is asked. A first pass at size 0, or before the texts under the artwork have
    // their height, would fetch at a size that is never shown (and ask for the image twice).
    property bool laidOut: false
    Component.onCompleted: laidOut = true
    readonly property bool sized: laidOut && width > 0 && height > 0
    readonly property string networkSource: localSource.length > 0 || imagePath.length === 0 || !sized ? ""
        : ArtworkSource.source(serverId, imagePath, imageType, width, height, offline, artwork)
    readonly property string source: localSource.length > 0 ? localSource : networkSource
    // "image", "loading", "error" or "fallback".
    readonly property string shown: source.length === 0 ? (sized || imagePath.length === 0 ? "fallback" : "loading")
        : image.status === Image.Ready ? "image"
        : image.status === Image.Error ? "error" : "loading"

    readonly property bool clipsThroughEffect: blurred || (cornerRadius > 0 && cornerColor.a === 0)
    // A caller's own view for the current state, when it gave one.
    readonly property Component customView: shown === "loading" ? placeholder
        : shown === "error" ? errorView : null

    // The placeholder while loading (pulsing, a dimmed icon), the fallback box otherwise.
    Rectangle {
        id: box
        readonly property bool loading: artwork.shown === "loading"
        objectName: loading ? "skeleton-loader" : "artworkFallback"
        anchors.fill: parent
        visible: artwork.shown !== "image" && !artwork.customView
        // Square under the painted corners: a box without rounded (smoothed) edges is drawn
        // without blending.
        radius: corners.visible ? 0 : artwork.cornerRadius
        color: Theme.colorScheme.surfaceContainerHighest
        opacity: loading ? SkeletonPulse.opacity : 1
        Accessible.name: loading ? "skeleton-loader" : ""
        Accessible.role: loading ? Accessible.Animation : Accessible.Graphic

        // The shared pulse runs while some placeholder is shown.
        readonly property bool pulsing: visible && loading
        property bool pulseHeld: false
        function holdPulse() {
            if (pulsing === pulseHeld)
                return
            pulseHeld = pulsing
            pulseHeld ? SkeletonPulse.acquire() : SkeletonPulse.release()
        }
        onPulsingChanged: holdPulse()
        Component.onCompleted: holdPulse()
        Component.onDestruction: if (pulseHeld) SkeletonPulse.release()

        // The glyph as AppIcon draws it, without the mirroring transform a card's icon never
        // uses (one object less in every card); decorative, so readers skip it.
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: artwork.fallbackIcon !== 0
            width: 40
            height: 40
            text: artwork.fallbackIcon !== 0 ? String.fromCodePoint(artwork.fallbackIcon) : ""
            font.family: AppIconFont.filledFamily
            font.weight: Font.Bold
            font.pixelSize: 40
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            renderType: Text.QtRendering
            color: box.loading ? Qt.rgba(1, 1, 1, 0.54) : Theme.colorScheme.onSurface
            Accessible.ignored: true
        }
    }

    Image {
        id: image
        objectName: "artworkImage"
        anchors.fill: parent
        source: artwork.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        smooth: true
        visible: !artwork.clipsThroughEffect && status === Image.Ready
        opacity: status === Image.Ready ? 1 : 0
        // Network images fade in; a downloaded copy shows at once.
        Behavior on opacity {
            enabled: artwork.localSource.length === 0
            NumberAnimation { duration: 300 }
        }
    }

    // The rounded corners, painted in the page colour over the image.
    ArtworkCorners {
        id: corners
        visible: artwork.cornerRadius > 0 && !artwork.clipsThroughEffect
        anchors.fill: parent
        radius: artwork.cornerRadius
        color: artwork.cornerColor
        z: 1
    }

    // The blur (and corners over a see-through page) draw the image through an effect, from its
    // own file: its effects module is then loaded only once some artwork needs it.
    Loader {
        anchors.fill: parent
        active: artwork.clipsThroughEffect
        source: "ArtworkEffect.qml"
        onLoaded: {
            item.artwork = artwork
            item.image = image
        }
    }
    // A caller's own placeholder or error view, in place of the box.
    Loader {
        anchors.fill: parent
        active: !artwork.clipsThroughEffect && artwork.customView !== null
        sourceComponent: artwork.customView
    }
}
