import QtQuick
import QtQuick.Controls.Basic
import Orbel

// Above the tab content while no server is reachable any more: a cloud-off glyph (a spinner
// while reconnecting), the state, and Reconnect and Dismiss.
Rectangle {
    id: banner
    objectName: "connectionBanner"

    required property var shell

    visible: shell.showConnectionBanner
    height: visible ? 56 : 0
    color: Qt.rgba(1, 0.6, 0, 0.12)

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ProgressRing {
            anchors.verticalCenter: parent.verticalCenter
            visible: banner.shell.isReconnecting
            size: 24
            strokeWidth: 2
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !banner.shell.isReconnecting
            icon: 0xE2C1  // cloud off
            size: 24
            color: "orange"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "bannerText"
            anchors.verticalCenter: parent.verticalCenter
            text: banner.shell.bannerText
            color: MonoTokens.text
            font.pixelSize: 14
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        MonoTextButton {
            objectName: "reconnectButton"
            visible: !banner.shell.isReconnecting
            text: banner.shell.reconnectLabel
            onClicked: banner.shell.attemptReconnect()
        }
        MonoTextButton {
            objectName: "dismissButton"
            text: banner.shell.dismissLabel
            onClicked: banner.shell.dismissBanner()
        }
    }
}
