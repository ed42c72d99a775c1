import QtQuick
import Orbel

// The round back button of app bars and headers: a 40 × 40 circle with an 8-pixel margin whose
// background follows the pointer. Worked with the pointer only; no focus stop of its own.
Item {
    id: back

    // "circular" over artwork, "plain" in app bars, "video" in the player's header.
    property string style: "plain"
    property var onPressed: null
    property string semanticLabel: ""
    property real hover: mouse.containsMouse ? 1 : 0

    implicitWidth: 56
    implicitHeight: 56

    Behavior on hover { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

    // Over artwork the circle takes the page's colour under the theme's text colour, so the
    // arrow stands out on light and dark pictures alike.
    readonly property color glyphColor: style === "circular" ? MonoTokens.text
                                      : style === "plain" && !Theme.theme.dark ? "black" : "white"
    readonly property color restColor: style === "circular" ? Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.85)
                                     : Qt.rgba(0, 0, 0, 0)
    readonly property color hoverColor: style === "circular" ? Theme.background
                                      : style === "video" ? Qt.rgba(0, 0, 0, 0.3)
                                      : Theme.theme.dark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.2)

    function blend(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    Rectangle {
        objectName: "backButtonCircle"
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: back.blend(back.restColor, back.hoverColor, back.hover)
        border.width: back.style === "circular" ? 1 : 0
        border.color: MonoTokens.border

        AppIcon {
            anchors.centerIn: parent
            icon: 0xE5C4
            size: 20
            color: back.glyphColor
            mirrorInRtl: true
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        anchors.margins: 8
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (typeof back.onPressed === "function")
                back.onPressed()
            else
                Navigator.pop()
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0
}
