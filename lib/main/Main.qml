import QtQuick
import Orbel

// The application library's root view inside the host's main window. It runs the entry
// routine and, once the routine has started the application root, shows the application.
Item {
    id: root

    // Until the application draws, the window shows the first screen's black page.
    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Loader {
        id: application
        objectName: "application"
        anchors.fill: parent
        active: AppStartup.rootStarted
        sourceComponent: Component { MainApp {} }
    }

    Component.onCompleted: AppStartup.run(root)
}
