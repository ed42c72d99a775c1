import QtQuick
import QtQuick.Controls.Basic
import Orbel

// Where downloads go: the folder in force, and the choice of another one ("select"), the way
// back to the default one ("reset", only while a custom folder is set) or nothing.
MonoDialog {
    id: dialog
    dismissAnswer: null
    width: Math.min(560, (parent ? parent.width : 560) - 48)

    Text {
        textFormat: Text.PlainText
        width: dialog.availableWidth
        text: dialog.request.message
        color: MonoTokens.text
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    Text {
        textFormat: Text.PlainText
        objectName: "currentPath"
        width: dialog.availableWidth
        text: dialog.request.detail
        color: MonoTokens.textMuted
        font.pixelSize: 12
        wrapMode: Text.WrapAnywhere
    }

    buttons: [
        SettingsDialogButton {
            id: resetButton
            objectName: "resetButton"
            visible: dialog.request.offersReset
            text: Translations.t.settings.resetToDefault
            onClicked: dialog.answer("reset")
            Keys.onRightPressed: cancelButton.forceActiveFocus()
        },
        SettingsDialogButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(null)
            Keys.onLeftPressed: if (resetButton.visible) resetButton.forceActiveFocus()
            Keys.onRightPressed: selectButton.forceActiveFocus()
        },
        FilledButton {
            id: selectButton
            objectName: "selectButton"
            text: Translations.t.settings.selectFolder
            focus: true
            onClicked: dialog.answer("select")
            Keys.onLeftPressed: cancelButton.forceActiveFocus()
        }
    ]
}
