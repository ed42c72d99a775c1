import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The standard scrolling page: a pinned app bar with the title, then the page's sections in
// a column that always scrolls. The page takes no focus itself; a back key that nothing inside
// handled closes the page at its key-up.
FocusScope {
    id: page

    property string title: ""
    property bool showBackButton: true
    default property alias slivers: body.data
    property alias actions: appBar.actions
    property alias flickable: flick

    // Scrolls so that `item` (inside the page) is fully visible, with a little room around it.
    function ensureVisible(item) {
        if (!item)
            return
        const top = item.mapToItem(body, 0, 0).y - 16
        const bottom = top + item.height + 32
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top)
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(Math.max(0, flick.contentHeight - flick.height), bottom - flick.height)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: flick
        objectName: "scaffoldFlickable"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(body.implicitHeight, height)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true

        Behavior on contentY {
            enabled: !flick.moving
            NumberAnimation { duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic }
        }

        Column {
            id: body
            width: flick.width
            height: Math.max(implicitHeight, flick.height)
        }

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    CustomAppBar {
        id: appBar
        objectName: "scaffoldAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.title
        showBackButton: page.showBackButton
    }

    Keys.onPressed: (event) => BackKeys.handleBackKeyNavigation(page, event, false)
    Keys.onReleased: (event) => BackKeys.handleBackKeyNavigation(page, event, true)
}
