import QtQuick
import QtQuick.Layouts
import Orbel

// The timeline with its time texts: one row (elapsed, slider, remaining) on desktop, or the
// slider above a row of elapsed and remaining (with the finish time) on touch. With a focus
// node it is a focus stop whose keys go to `keyHandler` while enabled.
Item {
    id: bar

    property PlexVideoControlsState controls: null
    property bool horizontal: true
    property FocusNode focusNode: null
    property var keyHandler: null
    property var onFocusChange: null
    property bool enabled: true
    property bool showFinishTime: false
    readonly property alias slider: slider

    implicitHeight: horizontal ? 32 : 32 + 24

    FocusableWrapper {
        id: focusStop
        enabled: bar.focusNode !== null
        focusNode: bar.focusNode
        borderRadius: 8
        useBackgroundFocus: true
        focusFill: FocusTheme.focusBackgroundOnDark
        disableScale: true
        autoScroll: false
        semanticLabel: Translations.t.videoControls.timelineSlider
        onKeyEvent: bar.enabled && typeof bar.keyHandler === "function" ? bar.keyHandler : null
        onFocusChange: function(focused) {
            slider.state.keyboardFocused = focused
            if (typeof bar.onFocusChange === "function")
                bar.onFocusChange(focused)
        }
        x: bar.horizontal ? elapsed.width + 12 : 0
        width: bar.horizontal ? bar.width - elapsed.width - remaining.width - 24 : bar.width
        height: 32

        TimelineSlider {
            id: slider
            anchors.fill: parent
            controls: bar.controls
            enabled: bar.enabled
        }
    }

    Text {
        textFormat: Text.PlainText
        id: elapsed
        objectName: "elapsedText"
        x: bar.horizontal ? 0 : 16
        y: bar.horizontal ? (32 - height) / 2 : 36
        text: bar.controls ? bar.controls.elapsedText : ""
        color: "white"
        font.pixelSize: 14
    }

    Text {
        textFormat: Text.PlainText
        id: remaining
        objectName: "remainingText"
        x: bar.width - width - (bar.horizontal ? 0 : 16)
        y: elapsed.y
        text: !bar.controls ? "" : (!bar.horizontal && bar.showFinishTime ? bar.controls.remainingWithFinishText
                                                                          : bar.controls.remainingText)
        color: "white"
        font.pixelSize: 14
    }
}
