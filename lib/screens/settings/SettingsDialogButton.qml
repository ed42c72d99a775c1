import QtQuick
import Orbel

// A text button of the settings dialogs: select (Enter) presses it as well as a click.
MonoTextButton {
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
