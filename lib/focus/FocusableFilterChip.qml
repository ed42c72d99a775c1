import QtQuick
import Orbel

// A chip with an icon and a label (grouping, filter and sort bars). Select or a click runs
// onPressed; the parent owns the focus node and steers focus through the navigation actions.
FocusableChip {
    id: filter

    property int icon: 0
    property string label: ""
    property var onPressed: null
    property var onNavigateDown: null
    property var onNavigateUp: null
    property var onNavigateLeft: null
    property var onNavigateRight: null
    property var onBack: null

    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
    readonly property color contentColor: keyboardFocused ? Theme.colorScheme.onPrimary : Theme.colorScheme.onSurface

    backgroundColor: keyboardFocused ? Theme.colorScheme.primary
                   : Theme.colorScheme.surfaceContainerHighest.a > 0 ? Theme.colorScheme.surfaceContainerHighest
                   : Theme.colorScheme.surface
    horizontalPadding: 12
    onTap: function() { if (typeof filter.onPressed === "function") filter.onPressed() }
    keyHandler: function(event, released) {
        return ChipKeys.handle(event, released, {
            select: filter.onPressed, navigateDown: filter.onNavigateDown, navigateUp: filter.onNavigateUp,
            navigateLeft: filter.onNavigateLeft, navigateRight: filter.onNavigateRight, back: filter.onBack
        })
    }

    Row {
        spacing: 6
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: filter.icon
            size: 16
            color: filter.contentColor
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: filter.label
            color: filter.contentColor
            font.pixelSize: Theme.textTheme.labelMedium.pixelSize
            font.weight: Theme.textTheme.labelMedium.weight
        }
    }
}
