import QtQuick
import Orbel

// The application library's root view inside the host's main window. It runs the entry
// routine and, once the routine has started the application root, shows the application.
Item {
    id: root

    // Until the application draws, the window shows the first screen's page with its splash,
    // so the very first frame already shows it.
    Rectangle {
        anchors.fill: parent
        visible: !(Navigator.currentPage && Navigator.currentPage.seeThrough === true)  // the player's video shows through
        color: "black"

        // Once the application is there its first screen draws the splash (or has replaced it).
        Loader {
            anchors.centerIn: parent
            active: application.status !== Loader.Ready
            sourceComponent: Component { Splash {} }
        }

        // Drawn once right after the first frame, in the page's black: texts at the interface's
        // weights and rounded shapes, filled and outlined, as the first screens draw them.
        RendererWarmUp {
            id: warmUp
            objectName: "rendererWarmUp"
            Loader {
                active: warmUp.drawing
                sourceComponent: Component {
                    Column {
                        Text { textFormat: Text.PlainText; text: "Ab"; color: "black"; font.pixelSize: 14 }
                        Text { textFormat: Text.PlainText; text: "Ab"; color: "black"; font.pixelSize: 15; font.weight: Font.DemiBold }
                        Text { textFormat: Text.PlainText; text: "Ab"; color: "black"; font.pixelSize: 28; font.weight: Font.Bold }
                        Rectangle { width: 40; height: 20; radius: 10; color: "black" }
                        Rectangle { width: 40; height: 20; radius: 10; color: "transparent"; border.width: 1; border.color: "black" }
                    }
                }
            }
        }
    }

    // The shell is loaded by its address, not compiled with this view: it compiles while the
    // window draws the splash (first_screen_preload), not before it.
    Loader {
        id: application
        objectName: "application"
        anchors.fill: parent
        active: AppStartup.rootStarted
        source: Qt.resolvedUrl("MainApp.qml")
    }

    Component.onCompleted: AppStartup.run(root)
}
