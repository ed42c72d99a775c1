import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A whole number within bounds: the field checks every change and names the error under it;
// Enter in the field moves to Save, and Save answers the number only when it is accepted.
MonoDialog {
    id: dialog
    dismissAnswer: null

    property string error: ""

    function save() {
        const value = dialog.request.accepted(field.text)
        if (value >= 0)
            dialog.answer(value)
    }

    onOpened: { field.forceActiveFocus(); field.selectAll() }

    Text {
        textFormat: Text.PlainText
        objectName: "fieldLabel"
        width: dialog.availableWidth
        text: dialog.request.labelText
        color: field.activeFocus ? MonoTokens.text : MonoTokens.textMuted
        font.pixelSize: 12
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }

    TextField {
        id: field
        objectName: "numberField"
        width: dialog.availableWidth
        text: dialog.request.initialText
        placeholderText: dialog.request.hintText
        placeholderTextColor: Theme.theme.input.hintColor
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        color: MonoTokens.text
        selectionColor: MonoTokens.text
        selectedTextColor: MonoTokens.bg
        font.pixelSize: 15
        leftPadding: Theme.theme.input.paddingHorizontal
        rightPadding: Theme.theme.input.paddingHorizontal + suffixText.implicitWidth + 8
        topPadding: Theme.theme.input.paddingVertical
        bottomPadding: Theme.theme.input.paddingVertical
        focus: true
        onTextEdited: dialog.error = dialog.request.validate(text)
        onAccepted: saveButton.forceActiveFocus()
        Keys.onDownPressed: saveButton.forceActiveFocus()
        background: Rectangle {
            radius: Theme.theme.input.radius
            color: Theme.theme.input.fillColor
            border.width: Theme.theme.input.borderWidth
            border.color: dialog.error.length > 0 ? Theme.colorScheme.error
                        : field.activeFocus ? Theme.theme.input.focusedBorderColor : Theme.theme.input.borderColor
        }
        Text {
            textFormat: Text.PlainText
            id: suffixText
            anchors.right: parent.right
            anchors.rightMargin: Theme.theme.input.paddingHorizontal
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.request.suffix
            color: MonoTokens.textMuted
            font.pixelSize: 15
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "numberError"
        width: dialog.availableWidth
        visible: dialog.error.length > 0
        text: dialog.error
        color: Theme.colorScheme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    buttons: [
        SettingsDialogButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(null)
            Keys.onRightPressed: saveButton.forceActiveFocus()
            Keys.onUpPressed: field.forceActiveFocus()
        },
        SettingsDialogButton {
            id: saveButton
            objectName: "saveButton"
            text: Translations.t.common.save
            onClicked: dialog.save()
            Keys.onLeftPressed: cancelButton.forceActiveFocus()
            Keys.onUpPressed: field.forceActiveFocus()
        }
    ]
}
