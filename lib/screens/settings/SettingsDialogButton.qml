import QtQuick
import Orbel

// A text button of the settings dialogs: select (Enter) presses it as well as a click, and the
// keyboard focus shows as a ring whatever moved it there.
MonoTextButton {
    id: button
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        visible: button.activeFocus && InputModeTracker.isKeyboardMode
        border.width: FocusTheme.borderWidth
        border.color: FocusTheme.focusBorderColor
    }
}
