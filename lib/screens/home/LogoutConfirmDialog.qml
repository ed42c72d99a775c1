import QtQuick
import QtQuick.Controls.Basic
import Orbel

// "Logout?": cancel answers false, the filled logout button answers true; left and right move
// between them, select chooses.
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
        MonoTextButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            // The safe answer has the focus.
            focus: true
            KeyNavigation.right: logoutButton
            onClicked: dialog.answer(false)
        },
        FilledButton {
            id: logoutButton
            objectName: "logoutButton"
            text: Translations.t.common.logout
            KeyNavigation.left: cancelButton
            onClicked: dialog.answer(true)
        }
    ]
}
