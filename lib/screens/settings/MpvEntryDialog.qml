import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A player option: its property key and value. Enter in the key moves to the value, Enter in
// the value to Save; Save answers [key, value] as typed only when both are filled.
MonoDialog {
    id: dialog
    dismissAnswer: null
    width: Math.min(480, (parent ? parent.width : 480) - 48)

    function save() {
        if (keyField.text.length > 0 && valueField.text.length > 0)
            dialog.answer([keyField.text, valueField.text])
    }

    onOpened: keyField.forceActiveFocus()

    component Field: Column {
        property alias field: input
        property var spec
        width: dialog.availableWidth
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: parent.spec.title
            color: input.activeFocus ? MonoTokens.text : MonoTokens.textMuted
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        TextField {
            id: input
            width: parent.width
            text: parent.spec.value
            placeholderText: parent.spec.description
            placeholderTextColor: Theme.theme.input.hintColor
            color: MonoTokens.text
            selectionColor: MonoTokens.text
            selectedTextColor: MonoTokens.bg
            font.pixelSize: 15
            leftPadding: Theme.theme.input.paddingHorizontal
            rightPadding: Theme.theme.input.paddingHorizontal
            topPadding: Theme.theme.input.paddingVertical
            bottomPadding: Theme.theme.input.paddingVertical
            background: Rectangle {
                radius: Theme.theme.input.radius
                color: Theme.theme.input.fillColor
                border.width: Theme.theme.input.borderWidth
                border.color: input.activeFocus ? Theme.theme.input.focusedBorderColor : Theme.theme.input.borderColor
            }
        }
    }

    Field {
        id: keyBox
        objectName: "keyField"
        spec: dialog.request.options[0]
    }
    Field {
        id: valueBox
        objectName: "valueField"
        spec: dialog.request.options[1]
    }
    readonly property var keyField: keyBox.field
    readonly property var valueField: valueBox.field
    Connections {
        target: dialog.keyField
        function onAccepted() { dialog.valueField.forceActiveFocus() }
    }
    Connections {
        target: dialog.valueField
        function onAccepted() { saveButton.forceActiveFocus() }
    }

    buttons: [
        SettingsDialogButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(null)
            Keys.onRightPressed: saveButton.forceActiveFocus()
            Keys.onUpPressed: dialog.valueField.forceActiveFocus()
        },
        SettingsDialogButton {
            id: saveButton
            objectName: "saveButton"
            text: Translations.t.common.save
            onClicked: dialog.save()
            Keys.onLeftPressed: cancelButton.forceActiveFocus()
            Keys.onUpPressed: dialog.valueField.forceActiveFocus()
        }
    ]
}
