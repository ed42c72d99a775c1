import QtQuick
import Orbel

// The desktop app bar of a page: 56 pixels high, the plain back button when asked for and the
// route can be left, then the title, then the actions.
Rectangle {
    id: bar

    property string title: ""
    property bool showBackButton: true
    property var onBackPressed: null
    default property alias actions: actionRow.data

    readonly property bool hasBackButton: showBackButton && Navigator.depth > 1

    implicitHeight: 56
    color: Theme.theme.appBar.background

    AppBarBackButton {
        id: backButton
        objectName: "appBarBackButton"
        visible: bar.hasBackButton
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        style: "plain"
        onPressed: bar.onBackPressed
    }

    Text {
        objectName: "appBarTitle"
        anchors.left: bar.hasBackButton ? backButton.right : parent.left
        anchors.leftMargin: bar.hasBackButton ? 0 : 24
        anchors.right: actionRow.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        color: Theme.theme.appBar.titleStyle.color
        font.pixelSize: Theme.theme.appBar.titleStyle.pixelSize + 4
        font.weight: Theme.theme.appBar.titleStyle.weight
        font.letterSpacing: Theme.theme.appBar.titleStyle.letterSpacing
        elide: Text.ElideRight
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
