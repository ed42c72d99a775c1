import QtQuick

// The splash image of the first screen, decoded at the size it is drawn (no mipmaps: it is
// never shown smaller), so it is ready for the window's first frame.
Image {
    width: 300
    height: 300
    source: "qrc:/orbel/assets/orbel_stream_splash.png"
    sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
