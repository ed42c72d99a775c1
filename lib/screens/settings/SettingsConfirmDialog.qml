import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A confirmation: the message, Cancel (answers false, and has the focus so a stray key press
// confirms nothing) and the confirming button (answers true).
MonoDialog {
    id: dialog
    dismissAnswer: false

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

    buttons: [
        SettingsDialogButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            focus: true
            onClicked: dialog.answer(false)
            Keys.onRightPressed: confirmButton.forceActiveFocus()
        },
        SettingsDialogButton {
            id: confirmButton
            objectName: "confirmButton"
            text: dialog.request.confirmText
            labelColor: Notices.errorColor()
            onClicked: dialog.answer(true)
            Keys.onLeftPressed: cancelButton.forceActiveFocus()
        }
    ]
}
