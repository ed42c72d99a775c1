pragma Singleton
import QtQuick
import Orbel

// The design tokens of the theme in force: radii, durations and the five palette colours.
QtObject {
    readonly property real radiusSm: Theme.tokens.radiusSm
    readonly property real radiusMd: Theme.tokens.radiusMd
    readonly property real radiusLg: Theme.tokens.radiusLg
    readonly property int durationFast: Theme.tokens.durationFast
    readonly property int durationMedium: Theme.tokens.durationMedium
    readonly property int durationSlow: Theme.tokens.durationSlow
    readonly property color bg: Theme.tokens.bg
    readonly property color surface: Theme.tokens.surface
    readonly property color border: Theme.tokens.border
    readonly property color text: Theme.tokens.text
    readonly property color textMuted: Theme.tokens.textMuted
}
