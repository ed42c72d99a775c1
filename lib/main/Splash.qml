import QtQuick
import Orbel

// The splash image of the first screen, decoded at the size it is drawn in a texture of its
// own, so it is ready for the window's first frame.
AssetImage {
    width: 300
    height: 300
    source: "qrc:/orbel/assets/orbel_stream_splash.png"
}
