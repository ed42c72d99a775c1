import QtQuick
import Orbel

// One chip of a chip tab bar. The parent owns the focus node and steers focus through the
// navigation actions; without onNavigateRight, ArrowRight keeps focus on this chip.
FocusableChip {
    id: tab

    property string label: ""
    property bool selected: false
    property var onSelect: null
    // A pointer's tap; the select action when unset.
    property var onClick: null
    property var onNavigateLeft: null
    property var onNavigateRight: null
    property var onNavigateDown: null
    property var onNavigateUp: null
    property var onBack: null

    readonly property bool isFocused: activeFocus
    readonly property bool keyboardFocused: isFocused && InputModeTracker.isKeyboardMode
    readonly property color surfaceHighest: Theme.colorScheme.surfaceContainerHighest.a > 0
                                            ? Theme.colorScheme.surfaceContainerHighest : Theme.colorScheme.surface

    function mix(a, b, t) { return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t) }

    backgroundColor: selected && keyboardFocused ? mix(Theme.colorScheme.primary, Theme.colorScheme.surface, 0.25)
                   : selected || keyboardFocused ? Theme.colorScheme.primary
                   : surfaceHighest
    onTap: function() {
        if (typeof tab.onClick === "function") tab.onClick()
        else if (typeof tab.onSelect === "function") tab.onSelect()
    }
    keyHandler: function(event, released) {
        return ChipKeys.handle(event, released, {
            select: tab.onSelect, navigateDown: tab.onNavigateDown, navigateUp: tab.onNavigateUp,
            navigateLeft: tab.onNavigateLeft,
            navigateRight: tab.onNavigateRight, back: tab.onBack
        })
    }

    Text {
        textFormat: Text.PlainText
        text: tab.label
        color: tab.selected || tab.keyboardFocused ? Theme.colorScheme.onPrimary : Theme.colorScheme.onSurface
        font.pixelSize: Theme.textTheme.labelLarge.pixelSize
        font.weight: tab.selected || tab.keyboardFocused ? Font.DemiBold : Font.Normal
    }
}
