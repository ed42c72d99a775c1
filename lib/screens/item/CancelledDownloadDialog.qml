import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A download that was cancelled: delete it (answers "delete") or try it again ("retry");
// closing it otherwise answers nothing.
MonoDialog {
    id: dialog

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
            objectName: "deleteButton"
            text: Translations.t.common.delete
            labelColor: Notices.errorColor()
            onClicked: dialog.answer("delete")
        },
        MonoTextButton {
            objectName: "retryButton"
            text: Translations.t.common.retry
            focus: true
            onClicked: dialog.answer("retry")
        }
    ]
}
