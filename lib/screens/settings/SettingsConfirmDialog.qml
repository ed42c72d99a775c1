import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A confirmation: the message, Cancel (answers false, and has the focus so a stray key press
// confirms nothing) and the confirming button (answers true). One that holds open stays after
// its confirming answer, busy (a progress ring, nothing to press, no dismissal), until the page
// has done the work and closes it.
MonoDialog {
    id: dialog
    dismissAnswer: false
    readonly property bool busy: dialog.request.busy
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Connections {
        target: dialog.request
        function onCloseRequested() { dialog.close() }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "dialogMessage"
        width: dialog.availableWidth
        text: dialog.request.message
        color: MonoTokens.textMuted
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
    }
    ProgressRing {
        objectName: "dialogBusy"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: dialog.busy
    }

    buttons: [
        SettingsDialogButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            focus: true
            enabled: !dialog.busy
            onClicked: dialog.answer(false)
            Keys.onRightPressed: confirmButton.forceActiveFocus()
        },
        SettingsDialogButton {
            id: confirmButton
            objectName: "confirmButton"
            text: dialog.request.confirmText
            labelColor: Notices.errorColor()
            enabled: !dialog.busy
            onClicked: {
                if (!dialog.request.holdsOpen) dialog.answer(true)
                else dialog.request.finish(true)
            }
            Keys.onLeftPressed: cancelButton.forceActiveFocus()
        }
    ]
}
