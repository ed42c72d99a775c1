import QtQuick
import Orbel

// The app bar of pages and settings screens: a desktop top bar with the title, the actions
// (the bar's children) and the pinning, the plain back button when asked for and the page
// can be left.
DesktopTopBar {
    id: bar

    property string title: ""
    property bool pinned: true
    default property alias actions: barConfig.actions

    config: DesktopAppBarConfig {
        id: barConfig
        title: bar.title
        pinned: bar.pinned
    }
}
