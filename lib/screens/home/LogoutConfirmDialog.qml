import QtQuick
import QtQuick.Controls.Basic
import Orbel

// "Logout?": cancel answers false, the filled logout button answers true.
MonoDialog {
    id: dialog
    dismissAnswer: false

    Text {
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
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            focus: true
            onClicked: dialog.answer(false)
        },
        FilledButton {
            objectName: "logoutButton"
            text: Translations.t.common.logout
            onClicked: dialog.answer(true)
        }
    ]
}
