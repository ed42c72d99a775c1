import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A name prompt: one line of text; save (or enter) answers the text exactly as typed unless it
// is empty, cancel answers nothing.
MonoDialog {
    id: dialog
    dismissAnswer: null

    function submit() {
        if (field.text.length > 0)
            dialog.answer(field.text)
    }

    onOpened: field.forceActiveFocus()

    Text {
        textFormat: Text.PlainText
        objectName: "fieldLabel"
        text: dialog.request.labelText
        color: field.activeFocus ? MonoTokens.text : MonoTokens.textMuted
        font.pixelSize: 12
        font.weight: Font.Medium
        visible: text.length > 0
    }

    TextField {
        id: field
        objectName: "textField"
        width: dialog.availableWidth
        placeholderText: dialog.request.hintText
        placeholderTextColor: Theme.theme.input.hintColor
        color: MonoTokens.text
        selectionColor: MonoTokens.text
        selectedTextColor: MonoTokens.bg
        font.pixelSize: 15
        leftPadding: Theme.theme.input.paddingHorizontal
        rightPadding: Theme.theme.input.paddingHorizontal
        topPadding: Theme.theme.input.paddingVertical
        bottomPadding: Theme.theme.input.paddingVertical
        focus: true
        onAccepted: dialog.submit()
        background: Rectangle {
            radius: Theme.theme.input.radius
            color: Theme.theme.input.fillColor
            border.width: Theme.theme.input.borderWidth
            border.color: field.activeFocus ? Theme.theme.input.focusedBorderColor : Theme.theme.input.borderColor
        }
    }

    buttons: [
        MonoTextButton {
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(null)
        },
        MonoTextButton {
            objectName: "saveButton"
            text: Translations.t.common.save
            onClicked: dialog.submit()
        }
    ]
}
