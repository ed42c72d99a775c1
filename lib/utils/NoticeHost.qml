import QtQuick
import Orbel

// The window's notice host: the notice on screen, floating at the bottom above every page and
// above the sheets and dialogs open over it (a library action's notices show while its sheet
// stays open). The bar lives in the window's overlay layer, over the popups there.
SnackBarHost {
    id: host

    property string shownMessage: ""
    property string shownType: "info"

    onCurrentChanged: {
        if (host.active) {
            host.shownMessage = host.message
            host.shownType = host.type
        }
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        parent: host.overlay ? host.overlay : host
        z: 1000000
        readonly property color textColor: host.shownType === "info" ? Theme.colorScheme.onInverseSurface : "white"

        visible: opacity > 0
        opacity: host.active ? 1 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.active ? 24 : 8
        width: Math.min(parent.width - 48, Math.max(label.implicitWidth + 40, 344))
        height: label.implicitHeight + 28
        radius: MonoTokens.radiusSm
        // The notices' red and green, deepened so that their white text keeps 4.5:1.
        color: host.shownType === "error" ? Qt.darker(Notices.errorColor(), 1.2)
             : host.shownType === "success" ? Qt.darker(Notices.successColor(), 1.4)
             : Theme.colorScheme.inverseSurface

        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic } }

        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "snackBarText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            text: host.shownMessage
            color: bar.textColor
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }
}
