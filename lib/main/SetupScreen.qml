import QtQuick
import Orbel

// The first screen: the splash on a black page while the start-up check decides where the
// application starts (sign-in, online, offline); it then replaces itself.
Rectangle {
    id: screen
    objectName: "setupScreen"
    color: "black"

    SetupScreenState {
        id: check
    }

    Image {
        objectName: "splash"
        anchors.centerIn: parent
        width: 300
        height: 300
        source: "qrc:/orbel/assets/orbel_stream_splash.png"
        sourceSize: Qt.size(600, 600)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
