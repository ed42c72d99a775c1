import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The hotkey dialog: the next key combination pressed becomes the pending one, shown as key
// caps. Once a combination is complete the keys move to the buttons (Save has the focus);
// selecting the box records again. Save answers true while a combination is pending.
MonoDialog {
    id: dialog
    dismissAnswer: false
    width: Math.min(520, (parent ? parent.width : 520) - 48)
    // While recording, Escape is a key like any other.
    closePolicy: recorder.listening ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    readonly property var recorder: dialog.request.recorder
    readonly property bool hasPending: recorder.keyLabels.length > 0

    Connections {
        target: dialog.recorder
        function onListeningChanged() {
            if (!dialog.recorder.listening)
                (dialog.hasPending ? saveButton : cancelButton).forceActiveFocus()
        }
    }
    onOpened: captureBox.forceActiveFocus()

    Text {
        textFormat: Text.PlainText
        width: dialog.availableWidth
        // The same text in every language.
        text: "Current shortcut:"
        color: MonoTokens.text
        font.pixelSize: 14
        font.weight: Font.Bold
    }

    Rectangle {
        id: captureBox
        objectName: "captureBox"
        width: dialog.availableWidth
        height: Math.max(64, keyCaps.height + 24)
        radius: MonoTokens.radiusMd
        color: "transparent"
        border.width: activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.borderWidth : 1
        border.color: activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.focusBorderColor
                    : dialog.recorder.listening ? Theme.colorScheme.primary : MonoTokens.border
        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
                dialog.recorder.listening = true
                event.accepted = true
            } else if (event.key === Qt.Key_Down) {
                (dialog.hasPending ? saveButton : cancelButton).forceActiveFocus()
                event.accepted = true
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: { captureBox.forceActiveFocus(); dialog.recorder.listening = true }
        }

        HotKeyVirtualView {
            id: keyCaps
            objectName: "keyCaps"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 56
            anchors.verticalCenter: parent.verticalCenter
            keyLabels: dialog.recorder.keyLabels
        }
        Rectangle {
            objectName: "clearShortcut"
            visible: dialog.hasPending
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 16
            color: clearMouse.containsMouse ? MonoTokens.border : "transparent"
            AppIcon { anchors.centerIn: parent; icon: 0xE5CD; size: 18; color: MonoTokens.textMuted }
            ToolTip.visible: clearMouse.containsMouse
            ToolTip.text: Translations.t.hotkeys.clearShortcut
            MouseArea {
                id: clearMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: dialog.recorder.clear()
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        width: dialog.availableWidth
        // The same text in every language.
        text: "Press any key combination to set a new shortcut"
        color: MonoTokens.textMuted
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    buttons: [
        SettingsDialogButton {
            id: clearButton
            objectName: "clearButton"
            visible: dialog.hasPending
            text: Translations.t.hotkeys.clearShortcut
            onClicked: dialog.recorder.clear()
            Keys.onRightPressed: cancelButton.forceActiveFocus()
            Keys.onUpPressed: captureBox.forceActiveFocus()
        },
        SettingsDialogButton {
            id: cancelButton
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(false)
            Keys.onLeftPressed: if (clearButton.visible) clearButton.forceActiveFocus()
            Keys.onRightPressed: if (saveButton.enabled) saveButton.forceActiveFocus()
            Keys.onUpPressed: captureBox.forceActiveFocus()
        },
        SettingsDialogButton {
            id: saveButton
            objectName: "saveButton"
            enabled: dialog.hasPending
            opacity: enabled ? 1 : 0.4
            text: Translations.t.common.save
            onClicked: dialog.answer(true)
            Keys.onLeftPressed: cancelButton.forceActiveFocus()
            Keys.onUpPressed: captureBox.forceActiveFocus()
        }
    ]
}
