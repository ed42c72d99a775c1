import QtQuick
import QtQuick.Shapes
import Orbel

// A colour wheel: the hue runs round the disc (red to the right, then yellow, green, cyan, blue
// and magenta counter-clockwise) and the saturation from grey at the centre to full at the rim;
// the disc is darkened by the brightness given from outside. Only the marker moves. A click or drag picks hue and saturation; by keys Left and Right
// turn the hue by `hueStep` (15°, wrapping), the other keys are left to the dialog.
Item {
    id: wheel
    property real hue: 0          // 0..1
    property real saturation: 0   // 0..1
    property real brightness: 1   // 0..1, shades the disc
    readonly property real hueStep: 15 / 360
    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
    // The user picked a point; the owner sets `hue` and `saturation` from it.
    signal picked(real nextHue, real nextSaturation)

    implicitWidth: 168
    implicitHeight: 168
    activeFocusOnTab: true

    readonly property real radius: Math.min(width, height) / 2 - FocusTheme.borderWidth - 4

    function pickAt(x, y) {
        const dx = x - width / 2
        const dy = height / 2 - y
        const angle = Math.atan2(dy, dx) / (2 * Math.PI)
        wheel.picked(angle < 0 ? angle + 1 : angle, Math.min(1, Math.sqrt(dx * dx + dy * dy) / wheel.radius))
    }
    function turn(steps) {
        // Whole steps from where the hue is now, so a colour typed in lands on the step grid.
        const index = Math.round(wheel.hue / wheel.hueStep) + steps
        const count = Math.round(1 / wheel.hueStep)
        wheel.picked((((index % count) + count) % count) * wheel.hueStep, wheel.saturation)
    }

    Keys.onLeftPressed: turn(-1)
    Keys.onRightPressed: turn(1)

    // Focus or hover ring around the disc, clear of it.
    Rectangle {
        objectName: "colorWheelRing"
        anchors.centerIn: parent
        width: 2 * (wheel.radius + 4 + FocusTheme.borderWidth)
        height: width
        radius: width / 2
        color: "transparent"
        visible: wheel.keyboardFocused || pointer.containsMouse
        border.width: FocusTheme.borderWidth
        border.color: wheel.keyboardFocused ? FocusTheme.focusBorderColor : MonoTokens.textMuted
    }
    // The disc: the hues round a conical gradient (HSV hue runs straight between the six
    // primaries, so six stops are exact), white fading outwards over it for the saturation
    // (white at 1 - s over the pure hue is the colour at s).
    Shape {
        id: disc
        anchors.centerIn: parent
        width: 2 * wheel.radius
        height: width
        layer.enabled: true
        layer.samples: 4
        readonly property real r: width / 2
        ShapePath {
            // Counter-clockwise from three o'clock, as the hue is read.
            strokeWidth: -1
            strokeColor: "transparent"
            startX: disc.width
            startY: disc.r
            PathArc { x: 0; y: disc.r; radiusX: disc.r; radiusY: disc.r }
            PathArc { x: disc.width; y: disc.r; radiusX: disc.r; radiusY: disc.r }
            fillGradient: ConicalGradient {
                centerX: disc.r
                centerY: disc.r
                angle: 0
                GradientStop { position: 0 / 6; color: "#FF0000" }
                GradientStop { position: 1 / 6; color: "#FFFF00" }
                GradientStop { position: 2 / 6; color: "#00FF00" }
                GradientStop { position: 3 / 6; color: "#00FFFF" }
                GradientStop { position: 4 / 6; color: "#0000FF" }
                GradientStop { position: 5 / 6; color: "#FF00FF" }
                GradientStop { position: 6 / 6; color: "#FF0000" }
            }
        }
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            startX: disc.width
            startY: disc.r
            PathArc { x: 0; y: disc.r; radiusX: disc.r; radiusY: disc.r }
            PathArc { x: disc.width; y: disc.r; radiusX: disc.r; radiusY: disc.r }
            fillGradient: RadialGradient {
                centerX: disc.r
                centerY: disc.r
                centerRadius: disc.r
                focalX: disc.r
                focalY: disc.r
                GradientStop { position: 0; color: "#FFFFFFFF" }
                GradientStop { position: 1; color: "#00FFFFFF" }
            }
        }
    }
    // The brightness: black over the disc.
    Rectangle {
        anchors.fill: disc
        radius: width / 2
        color: "black"
        opacity: 1 - wheel.brightness
    }
    // The chosen point: a ring light on dark colours and dark on light ones.
    Rectangle {
        objectName: "colorWheelMarker"
        readonly property color shown: Qt.hsva(wheel.hue, wheel.saturation, wheel.brightness, 1)
        width: 18
        height: 18
        radius: 9
        x: wheel.width / 2 + Math.cos(2 * Math.PI * wheel.hue) * wheel.saturation * wheel.radius - width / 2
        y: wheel.height / 2 - Math.sin(2 * Math.PI * wheel.hue) * wheel.saturation * wheel.radius - height / 2
        color: shown
        border.width: 3
        border.color: 0.299 * shown.r + 0.587 * shown.g + 0.114 * shown.b > 0.5 ? "black" : "white"
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.CrossCursor
        onPressed: (mouse) => { wheel.forceActiveFocus(); wheel.pickAt(mouse.x, mouse.y) }
        onPositionChanged: (mouse) => { if (pressed) wheel.pickAt(mouse.x, mouse.y) }
    }
}
