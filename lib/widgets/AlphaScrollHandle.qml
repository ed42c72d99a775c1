import QtQuick
import Orbel

// A draggable scroll thumb that fades in while the owner's list scrolls and, while dragged,
// shows the letter under it in a bubble and asks the owner to jump to that letter's first item.
Item {
    id: handle

    property var firstCharacters: []
    property int currentIndex: 0
    property bool isScrolling: false
    property var onJump: null

    property bool dragging: false
    property string dragLetter: ""
    property real dragFraction: -1
    readonly property real track: height - 44
    readonly property string letter: jumpIndex.currentLetter(currentIndex)
    readonly property real fraction: dragging && dragFraction >= 0 ? dragFraction : jumpIndex.fractionForLetter(letter)
    readonly property real thumbY: track > 0 ? fraction * track : 0

    width: 108
    opacity: 0
    visible: opacity > 0

    AlphaJumpIndex { id: jumpIndex; firstCharacters: handle.firstCharacters }

    Behavior on opacity { NumberAnimation { duration: 200 } }

    function show() { hideTimer.stop(); opacity = 1 }
    function scheduleHide() { if (!dragging) hideTimer.restart() }
    onIsScrollingChanged: isScrolling ? show() : scheduleHide()

    Timer { id: hideTimer; interval: 2000; onTriggered: if (!handle.dragging) handle.opacity = 0 }

    Rectangle {
        objectName: "scrollThumb"
        x: handle.width - 2 - width
        y: handle.thumbY
        width: 6; height: 44; radius: 3
        color: Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g, Theme.colorScheme.onSurface.b, 0.5)
    }

    Rectangle {
        objectName: "letterBubble"
        visible: handle.dragging && handle.dragLetter.length > 0
        x: handle.width - 52 - width
        y: handle.thumbY - 6
        width: 56; height: 56; radius: 28
        color: Theme.colorScheme.primary
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: handle.dragLetter
            color: Theme.colorScheme.onPrimary
            font.pixelSize: 24
            font.weight: Font.Bold
        }
    }

    MouseArea {
        x: handle.width - 44
        y: handle.thumbY - 20
        width: 44; height: 84
        property real lastY: 0
        onPressed: (mouse) => {
            lastY = mapToItem(handle, mouse.x, mouse.y).y
            handle.dragging = true
            handle.dragFraction = jumpIndex.fractionForLetter(handle.letter)
            handle.dragLetter = handle.letter
            handle.show()
        }
        onPositionChanged: (mouse) => {
            const y = mapToItem(handle, mouse.x, mouse.y).y
            const delta = y - lastY
            lastY = y
            if (handle.track <= 0 || handle.dragFraction < 0)
                return
            handle.dragFraction = Math.max(0, Math.min(1, handle.dragFraction + delta / handle.track))
            handle.dragLetter = jumpIndex.letterAtFraction(handle.dragFraction)
            const start = jumpIndex.startIndex(handle.dragLetter)
            if (typeof handle.onJump === "function") handle.onJump(start >= 0 ? start : 0)
        }
        onReleased: {
            handle.dragging = false
            handle.dragLetter = ""
            handle.dragFraction = -1
            handle.scheduleHide()
        }
    }
}
