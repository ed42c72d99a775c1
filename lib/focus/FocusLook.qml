import QtQuick
import Orbel

// How a focus stop shows focus: a border (or a fill) over its content that fades in and out,
// a 1.02 scale its owner applies, and the ring of a held select press. Its owner makes it the
// first time it shows focus or a hold and keeps it: grids build a focus stop per card and few
// cards are ever focused, so no card pays for the look it never shows.
Rectangle {
    objectName: "focusDecoration"

    // Shown as focused (the owner binds this once the look is made, so the first focus fades in
    // as every later one does).
    property bool shown: false
    property bool scales: true
    // A fill in place of the border.
    property bool filled: false
    property color fillColor: FocusTheme.focusBackground
    property bool holding: false
    // The scale the owner gives its content.
    property real shownScale: shown && scales ? 1.02 : 1.0

    radius: 8
    color: filled && shown ? fillColor : "transparent"
    border.width: filled ? 0 : FocusTheme.borderWidth
    border.color: !filled && shown ? FocusTheme.focusBorderColor : "transparent"
    Behavior on shownScale { NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
    Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
    Behavior on border.color { ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }

    // A select press held towards the long press: the ring fills until it fires. Made at the
    // first hold and kept.
    onHoldingChanged: if (holding) hold.active = true
    Component.onCompleted: if (holding) hold.active = true
    Loader {
        id: hold
        anchors.fill: parent
        z: 3
        active: false
        sourceComponent: HoldIndicator {
            objectName: "holdIndicator"
            holding: hold.parent.holding
            cornerRadius: hold.parent.radius
        }
    }
}
