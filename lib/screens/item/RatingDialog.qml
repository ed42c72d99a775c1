import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// "Rate": five stars over the server's 0..10 scale. A tap on a star cycles it full, half and
// none; Submit sends the value, Clear (only for a rated item) removes the rating.
Dialog {
    id: dialog
    objectName: "ratingDialog"
    property int value: 0
    property int saved: 0
    property var controller: null
    signal submitted(int value)
    signal cleared()

    function openFor(rating) {
        saved = Math.round(rating)
        value = saved
        stars.focusedStar = 1
        stars.forceActiveFocus()
        open()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 24
    background: Rectangle { color: Theme.colorScheme.surface; radius: 20; border.width: 1; border.color: MonoTokens.border }
    onClosed: BackKeys.suppressAfterClose()
    header: Text { textFormat: Text.PlainText; text: Translations.t.mediaDetail.rate; color: MonoTokens.text; font.pixelSize: 20; font.weight: Font.DemiBold; padding: 24; bottomPadding: 0 }

    contentItem: Column {
        spacing: 12
        Row {
            id: stars
            anchors.horizontalCenter: parent.horizontalCenter
            focus: true
            property int focusedStar: 1
            Keys.onLeftPressed: focusedStar = Math.max(1, focusedStar - 1)
            Keys.onRightPressed: focusedStar = Math.min(5, focusedStar + 1)
            Keys.onReturnPressed: dialog.value = dialog.controller.ratingAfterTap(dialog.value, focusedStar)
            Keys.onEnterPressed: dialog.value = dialog.controller.ratingAfterTap(dialog.value, focusedStar)
            // Down to the buttons, on Submit once there is a value to send.
            Keys.onDownPressed: footerRow.focusFirst(true)
            Repeater {
                model: 5
                Item {
                    required property int index
                    readonly property int n: index + 1
                    width: 44; height: 44
                    AppIcon {
                        anchors.centerIn: parent
                        size: 40
                        color: "#FFC107"
                        icon: 2 * n <= dialog.value ? 0xE838 : (2 * n - 1 <= dialog.value ? 0xE839 : 0xE838)
                        fill: 2 * n - 1 <= dialog.value ? 1 : 0
                    }
                    Rectangle {
                        anchors.fill: parent; radius: 22; color: "transparent"
                        border.width: stars.activeFocus && stars.focusedStar === n && InputModeTracker.isKeyboardMode ? 2 : 0
                        border.color: FocusTheme.focusBorderColor
                    }
                    MouseArea { anchors.fill: parent; onClicked: dialog.value = dialog.controller.ratingAfterTap(dialog.value, n) }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "ratingValue"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: dialog.value > 0
            // The catalogue is read first so the text follows a change of language.
            text: Translations.t.mediaDetail.ratingOutOfFive, dialog.controller.ratingOutOfFive(dialog.value)
            color: "grey"
        }
    }
    footer: DialogButtonRow {
        id: footerRow
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        Keys.onUpPressed: stars.forceActiveFocus()
        MonoTextButton { objectName: "ratingSubmit"; text: Translations.t.common.submit; enabled: dialog.value > 0; onClicked: { dialog.close(); dialog.submitted(dialog.value) } }
        MonoTextButton { objectName: "ratingCancel"; text: Translations.t.common.cancel; onClicked: dialog.close() }
        MonoTextButton { objectName: "ratingClear"; visible: dialog.saved > 0; text: Translations.t.common.clear; onClicked: { dialog.close(); dialog.cleared() } }
    }
}
