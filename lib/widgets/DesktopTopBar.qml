import QtQuick
import Orbel

// The desktop app bar built from a config: the config's title, actions and pinning; no
// implied leading part; with `showBackButton`, on a page that can be left, the plain back
// button (running `onBackPressed`, else closing the page).
Item {
    id: top

    property DesktopAppBarConfig config: DesktopAppBarConfig {}
    property var onBackPressed: null
    property bool showBackButton: true
    property Flickable flickable: null

    readonly property alias appBar: sliver

    implicitHeight: sliver.implicitHeight
    implicitWidth: sliver.implicitWidth

    DesktopSliverAppBar {
        id: sliver
        anchors.left: parent.left
        anchors.right: parent.right
        height: implicitHeight
        title: top.config.title
        actions: top.config.actions
        pinned: top.config.pinned
        floating: false
        automaticallyImplyLeading: false
        flickable: top.flickable
        backButton: top.showBackButton && sliver.routeCanPop ? plainBack : null
    }

    AppBarBackButton {
        id: plainBack
        objectName: "appBarBackButton"
        visible: sliver.backButton === plainBack
        style: "plain"
        onPressed: top.onBackPressed
    }
}
