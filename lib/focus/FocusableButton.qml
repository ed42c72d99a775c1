import QtQuick
import Orbel

// A push button as a focus stop: select runs onPressed, the border follows focus in keyboard
// mode (no enlargement), and in keyboard mode an unfocused button is dimmed to 0.6. The inner
// button (the content) never takes focus itself; pointer clicks still reach it.
FocusableWrapper {
    id: button

    property var onPressed: null

    onSelect: function() { if (typeof button.onPressed === "function") button.onPressed() }
    borderRadius: 100
    autoScroll: true
    useComfortableZone: false
    enableLongPress: false
    useBackgroundFocus: false
    disableScale: true
    descendantsAreFocusable: false
    opacity: InputModeTracker.isKeyboardMode && !isFocused ? 0.6 : 1.0
    Behavior on opacity { NumberAnimation { duration: FocusTheme.animationDuration } }
}
