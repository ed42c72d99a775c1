import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The PIN prompt of a protected home user: the user's name under a lock, one masked field of
// at most ten digits, Cancel and Submit. Opened again after a refused PIN, it shows the
// service's message under an emptied field and shakes once.
MonoDialog {
    id: dialog

    readonly property string displayName: request ? request.title : ""
    readonly property string errorMessage: request ? request.message : ""
    property bool hidden: true
    property real shakeProgress: 0
    readonly property real shakeOffset: shakeAt(shakeProgress)

    dismissAnswer: null
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: undefined
    x: parent ? (parent.width - width) / 2 + shakeOffset : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    // Five equal stretches of the eased run: 0 → 10 → -10 → 10 → -10 → 0 logical pixels.
    function shakeAt(t) {
        const points = [0, 10, -10, 10, -10, 0]
        const scaled = Math.max(0, Math.min(1, t)) * 5
        const i = Math.min(4, Math.floor(scaled))
        return points[i] + (points[i + 1] - points[i]) * (scaled - i)
    }

    function submit() {
        const pin = field.text.trim()
        if (pin.length > 0)
            dialog.answer(pin)
    }

    NumberAnimation {
        id: shake
        target: dialog
        property: "shakeProgress"
        from: 0
        to: 1
        duration: 600
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1.0, 1.0]
    }

    // Every prompt is a new dialog, so its field starts empty: clearing it once the opening
    // animation has ended would only drop digits typed meanwhile.
    onOpened: {
        if (dialog.errorMessage.length > 0)
            shake.restart()
        field.forceActiveFocus()
    }

    header: Item {
        implicitHeight: titleRow.implicitHeight + 24
        Row {
            id: titleRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 12
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE897
                size: 24
                color: Theme.colorScheme.primary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dialogTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: titleRow.width - 36
                text: dialog.displayName
                color: MonoTokens.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    TextField {
        id: field
        objectName: "pinField"
        width: dialog.availableWidth
        placeholderText: Translations.t.pinEntry.enterPin
        placeholderTextColor: Theme.theme.input.hintColor
        color: MonoTokens.text
        selectionColor: MonoTokens.text
        selectedTextColor: MonoTokens.bg
        font.pixelSize: 18
        font.letterSpacing: text.length === 0 ? 0 : dialog.hidden ? 4 : 2
        echoMode: dialog.hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        maximumLength: 10
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,10}/ }
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhDialableCharactersOnly | Qt.ImhSensitiveData
        leftPadding: Theme.theme.input.paddingHorizontal
        rightPadding: eye.width + 8
        topPadding: Theme.theme.input.paddingVertical + 2
        bottomPadding: Theme.theme.input.paddingVertical + 2
        focus: true
        onAccepted: dialog.submit()
        background: Rectangle {
            radius: Theme.theme.input.radius
            color: Theme.theme.input.fillColor
            border.width: field.activeFocus ? 2 : Theme.theme.input.borderWidth
            border.color: dialog.errorMessage.length > 0 ? Theme.colorScheme.error
                        : field.activeFocus ? Theme.theme.input.focusedBorderColor : Theme.theme.input.borderColor
        }

        ToolButton {
            id: eye
            objectName: "togglePinVisibility"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            // Reached with Tab; a click leaves the focus in the field.
            focusPolicy: Qt.TabFocus
            onClicked: dialog.hidden = !dialog.hidden
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToolTip.visible: hovered || (activeFocus && InputModeTracker.isKeyboardMode)
            ToolTip.delay: 500
            ToolTip.text: dialog.hidden ? Translations.t.pinEntry.showPin : Translations.t.pinEntry.hidePin
            contentItem: AppIcon {
                icon: dialog.hidden ? 0xE8F5 : 0xE8F4
                size: 22
                fill: 0
                color: MonoTokens.textMuted
            }
            background: Rectangle {
                radius: 20
                color: eye.down ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.12)
                     : eye.hovered ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.06)
                     : "transparent"
                FocusRing { shown: eye.activeFocus && InputModeTracker.isKeyboardMode; cornerRadius: 20; gap: 0 }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "pinError"
        visible: dialog.errorMessage.length > 0
        width: dialog.availableWidth
        leftPadding: Theme.theme.input.paddingHorizontal
        text: dialog.errorMessage
        color: Theme.colorScheme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    buttons: [
        MonoTextButton {
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(null)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        },
        FilledButton {
            objectName: "submitButton"
            height: 40
            topPadding: 8
            bottomPadding: 8
            text: Translations.t.common.submit
            onClicked: dialog.submit()
        }
    ]
}
