import QtQuick
import Orbel

// The mute button and the volume slider of the desktop bar. Select on the focused control
// enters the adjust mode, in which left and right change the volume (VolumeControlState holds
// the rules); the wheel over the slider steps it too.
Row {
    id: volume

    property PlexVideoControlsState controls: null
    property DesktopVideoControlsState bar: null
    readonly property alias volumeState: volumeState
    readonly property bool large: volumeState.adjustMode && InputModeTracker.isKeyboardMode

    spacing: 8

    VolumeControlState {
        id: volumeState
        controls: volume.controls
        bar: volume.bar
        Component.onCompleted: load()
    }

    FocusableWrapper {
        id: muteStop
        objectName: "muteButton"
        focusNode: volume.bar ? volume.bar.volumeFocusNode : null
        width: 40
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        borderRadius: 20
        useBackgroundFocus: true
        focusFill: FocusTheme.focusBackgroundOnDark
        disableScale: true
        autoScroll: false
        descendantsAreFocusable: false
        semanticLabel: volumeState.adjustMode ? Translations.t.videoControls.volumeSlider
                     : volumeState.muted ? Translations.t.videoControls.unmuteButton
                     : Translations.t.videoControls.muteButton
        onSelect: function() { volumeState.enterAdjustMode() }
        onFocusChange: function(focused) { volumeState.onFocusChange(focused) }
        onKeyEvent: function(event, released) { return volumeState.handleKeyEvent(event, released) }

        AppIcon {
            anchors.centerIn: parent
            icon: volumeState.muted ? 0xE04F : 0xE050
            size: 24
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: volumeState.toggleMute()
        }
    }

    Item {
        id: sliderArea
        objectName: "volumeSlider"
        width: 100
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        readonly property real fraction: volumeState.maxVolume > 0 ? volumeState.sliderValue / volumeState.maxVolume : 0
        readonly property real trackHeight: volume.large ? 4 : 3
        readonly property real thumbRadius: volume.large ? 8 : 6

        Rectangle {
            width: parent.width
            height: sliderArea.trackHeight
            radius: height / 2
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.3)
            Rectangle {
                width: parent.width * sliderArea.fraction
                height: parent.height
                radius: height / 2
                color: "white"
            }
        }
        Rectangle {
            objectName: "volumeMark"
            visible: volumeState.markLeft >= 0
            x: volumeState.markLeft
            width: 2
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            opacity: 0.6
        }
        Rectangle {
            objectName: "volumeThumb"
            width: sliderArea.thumbRadius * 2
            height: width
            radius: width / 2
            color: "white"
            x: parent.width * sliderArea.fraction - width / 2
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                visible: dragArea.pressed
                anchors.centerIn: parent
                width: 24
                height: 24
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.2)
            }
        }

        MouseArea {
            id: dragArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            function valueAt(x) { return Math.max(0, Math.min(1, x / width)) * volumeState.maxVolume }
            onPressed: (mouse) => volumeState.drag(valueAt(mouse.x))
            onPositionChanged: (mouse) => { if (pressed) volumeState.drag(valueAt(mouse.x)) }
            onReleased: (mouse) => volumeState.dragEnd(valueAt(mouse.x))
            onWheel: (wheel) => volumeState.wheel(wheel.angleDelta.y, wheel.pixelDelta.y)
        }

        Accessible.role: Accessible.Slider
        Accessible.name: Translations.t.videoControls.volumeSlider
    }
}
