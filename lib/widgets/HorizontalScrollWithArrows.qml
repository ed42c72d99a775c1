import QtQuick
import Orbel

// A horizontally scrolling row (the caller's Flickable or ListView, given as `flickable` and
// placed inside) with two round arrows that show while the pointer is over the row and the row
// can scroll that way; a press scrolls by `scrollFraction` of the visible width, clamped to
// the ends. Keyboard and d-pad users scroll by moving focus through the items instead.
Item {
    id: row

    property Flickable flickable: null
    property real scrollFraction: 0.8
    default property alias content: holder.data

    // The scroll range, the flickable's margins included (a list with room before its first
    // item starts scrolled to minus that room).
    readonly property real minContentX: flickable !== null ? flickable.originX - flickable.leftMargin : 0
    readonly property real maxContentX: flickable !== null
                                        ? Math.max(minContentX, flickable.originX + flickable.contentWidth
                                                                + flickable.rightMargin - flickable.width)
                                        : 0
    readonly property bool canScrollLeft: flickable !== null && flickable.contentX > minContentX + 0.5
    readonly property bool canScrollRight: flickable !== null && flickable.contentX < maxContentX - 0.5
    readonly property bool isHovered: hover.hovered

    implicitHeight: holder.childrenRect.height

    function animateScroll(direction) {
        if (!flickable)
            return
        scroll.to = Math.max(minContentX, Math.min(maxContentX, flickable.contentX + direction * flickable.width * scrollFraction))
        scroll.restart()
    }

    NumberAnimation {
        id: scroll
        target: row.flickable
        property: "contentX"
        duration: MonoTokens.durationSlow
        easing.type: Easing.InOutQuad
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler { id: hover }

    Repeater {
        model: [-1, 1]
        delegate: Rectangle {
            id: arrow
            required property int modelData
            readonly property bool shown: row.isHovered && (modelData < 0 ? row.canScrollLeft : row.canScrollRight)
            objectName: modelData < 0 ? "scrollArrowLeft" : "scrollArrowRight"
            x: modelData < 0 ? 8 : row.width - width - 8
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 24
            color: Qt.rgba(0, 0, 0, press.pressed ? 0.9 : 0.7)
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

            AppIcon {
                anchors.centerIn: parent
                icon: arrow.modelData < 0 ? 0xE5CB : 0xE5CC
                size: 32
                color: "white"
            }
            MouseArea {
                id: press
                anchors.fill: parent
                enabled: arrow.shown
                cursorShape: Qt.PointingHandCursor
                onClicked: row.animateScroll(arrow.modelData)
            }
        }
    }
}
