import QtQuick
import Orbel

// Holds an app bar's title. A bar with a leading view passes a left inset of 0; without one the
// inset is left out and the title keeps the bar's usual 24 pixels from the edge. The window has
// its own decorations here, so nothing else is kept clear.
Item {
    id: padding

    // A number, or undefined for none given.
    property var leftPadding: undefined
    default property alias content: body.data

    readonly property real inset: typeof leftPadding === "number" ? leftPadding : 24

    Item {
        id: body
        x: padding.inset
        width: Math.max(0, padding.width - padding.inset)
        height: padding.height
    }
}
