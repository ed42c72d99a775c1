import QtQuick
import Orbel

// Wraps the title of a desktop app bar. The window manager draws the title bar outside the
// window here, so the title needs no room for window buttons: the child is shown as it is, with
// the left inset when one is given (0 beside a back button).
Item {
    id: padding

    // A length in logical pixels, or undefined.
    property var leftPadding: undefined
    default property alias child: holder.data

    implicitWidth: holder.childrenRect.width + (typeof leftPadding === "number" ? leftPadding : 0)
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: typeof padding.leftPadding === "number" ? padding.leftPadding : 0
    }
}
