import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The frame of the shared dialogs: a modal card over a dimmed page, its title, its content and
// its text buttons at the bottom right.
Dialog {
    id: dialog

    required property DialogRequest request
    // The answer when the dialog closes without one (back key, a press outside).
    property var dismissAnswer: null
    default property alias body: content.data
    property alias buttons: buttonRow.data

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 24
    topPadding: 24
    bottomPadding: 16

    onClosed: {
        dialog.request.finish(dialog.dismissAnswer)
        // Closed on a back key-down: that key's release must not reach the page below.
        BackKeys.suppressAfterClose()
    }

    function answer(value) {
        dialog.request.finish(value)
        dialog.close()
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32)
        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: MonoTokens.durationFast }
    }

    background: Rectangle {
        color: Theme.colorScheme.surface
        radius: 20
        border.width: 1
        border.color: MonoTokens.border
    }

    header: Text {
        textFormat: Text.PlainText
        objectName: "dialogTitle"
        text: dialog.request.title
        color: MonoTokens.text
        font.pixelSize: 20
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
    }

    contentItem: Column {
        id: content
        spacing: 12
    }

    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 32
        DialogButtonRow {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
}
