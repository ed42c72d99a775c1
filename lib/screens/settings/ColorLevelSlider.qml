import QtQuick
import Orbel

// One level of a colour (saturation or brightness) from 0 to 1 on a track that shows the
// colour at each level, so it needs no label. A click or drag sets it; by keys Left and Right
// move it by `step` (a tenth); the other keys are left to the dialog.
Item {
    id: level
    property real value: 0
    property color fromColor: "black"
    property color toColor: "white"
    readonly property real step: 0.1
    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
    // The user moved it; the owner sets `value` from it.
    signal moved(real next)

    implicitHeight: 32
    activeFocusOnTab: true

    function setTo(v) { level.moved(Math.max(0, Math.min(1, v))) }
    // Whole steps from the value now, so a typed colour lands on the step grid.
    function nudge(steps) { setTo((Math.round(level.value / level.step) + steps) * level.step) }
    function setAt(x) { setTo((x - track.x) / track.width) }

    Keys.onLeftPressed: nudge(-1)
    Keys.onRightPressed: nudge(1)

    Rectangle {
        objectName: "colorLevelRing"
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        visible: level.keyboardFocused || pointer.containsMouse
        border.width: FocusTheme.borderWidth
        border.color: level.keyboardFocused ? FocusTheme.focusBorderColor : MonoTokens.textMuted
    }
    Rectangle {
        id: track
        x: level.height / 2
        width: level.width - level.height
        height: 12
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        border.width: 1
        border.color: MonoTokens.border
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: level.fromColor }
            GradientStop { position: 1; color: level.toColor }
        }
    }
    Rectangle {
        objectName: "colorLevelKnob"
        readonly property color shown: Qt.rgba(level.fromColor.r + (level.toColor.r - level.fromColor.r) * level.value,
                                               level.fromColor.g + (level.toColor.g - level.fromColor.g) * level.value,
                                               level.fromColor.b + (level.toColor.b - level.fromColor.b) * level.value, 1)
        width: 20
        height: 20
        radius: 10
        x: track.x + level.value * track.width - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: shown
        border.width: 3
        border.color: 0.299 * shown.r + 0.587 * shown.g + 0.114 * shown.b > 0.5 ? "black" : "white"
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => { level.forceActiveFocus(); level.setAt(mouse.x) }
        onPositionChanged: (mouse) => { if (pressed) level.setAt(mouse.x) }
    }
}
