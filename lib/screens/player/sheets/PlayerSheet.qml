import QtQuick
import Orbel

// The frame and opening routine of every player sheet: a modal sheet rising from the bottom
// of the player screen on an opaque dark grey, sized by the player-sheet limits (at most 700
// wide and 300 to 400 high on wide windows; full width and half to three quarters of the
// height on narrow ones). Opening runs sheetOpened; once it is gone, however it was closed,
// the back key that closed it is kept from the controls, then sheetClosed runs.
FocusableBottomSheet {
    id: sheet

    signal sheetOpened()
    signal sheetClosed()

    // The sheets draw on the same dark grey in light and dark themes.
    readonly property color textColor: "#FFFFFF"
    readonly property color mutedColor: Qt.rgba(1, 1, 1, 0.6)
    readonly property color amber: "#FFC107"
    readonly property color blue: "#42A5F5"
    readonly property var limits: parent ? PlayerSheets.constraints(parent.width, parent.height)
                                         : ({ maxWidth: 700, minHeight: 300, maxHeight: 400, frameHeight: 300 })

    width: parent ? Math.min(parent.width, limits.maxWidth) : 640
    height: limits.frameHeight
    background: Rectangle {
        color: "#212121"
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    onAboutToShow: sheetOpened()
    onClosed: {
        BackKeys.suppressAfterClose()
        sheetClosed()
    }
}
