import QtQuick
import QtQuick.Controls.Basic
import Orbel

// "Delete this?": cancel answers false, delete (in red) answers true.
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
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            // The safe answer has the focus: a stray key press never deletes.
            focus: true
            onClicked: dialog.answer(false)
        },
        MonoTextButton {
            objectName: "deleteButton"
            text: Translations.t.common.delete
            labelColor: Notices.errorColor()
            onClicked: dialog.answer(true)
        }
    ]
}
