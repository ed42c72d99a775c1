import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A watch-together guest leaving the player: cancel answers false, leave (in red) true.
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
        wrapMode: Text.Wrap
    }

    buttons: [
        MonoTextButton {
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            focus: true
            onClicked: dialog.answer(false)
        },
        MonoTextButton {
            objectName: "leaveButton"
            text: Translations.t.watchTogether.leave
            labelColor: Notices.errorColor()
            onClicked: dialog.answer(true)
        }
    ]
}
