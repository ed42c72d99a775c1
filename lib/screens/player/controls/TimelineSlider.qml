import QtQuick
import Orbel

// The seek track with the buffered ranges under it, the chapter ticks over it and the floating
// time label with its trick-play still above it. The track is inset by 24 px on both sides.
Item {
    id: slider

    property PlexVideoControlsState controls: null
    property bool enabled: true
    readonly property alias state: sliderState
    readonly property real duration: controls ? controls.durationMs : 0
    readonly property real position: controls ? controls.positionMs : 0
    readonly property real trackWidth: Math.max(0, width - 48)
    readonly property real shownValue: duration >= 1 ? (sliderState.dragging ? sliderState.dragValue : position) : 0
    readonly property real fraction: duration >= 1 ? Math.max(0, Math.min(1, shownValue / duration)) : 0

    implicitHeight: 24

    TimelineSliderState {
        id: sliderState
        controls: slider.controls
        width: slider.width
    }

    function valueAt(x) {
        if (duration < 1 || trackWidth <= 0)
            return 0
        return Math.max(0, Math.min(1, (x - 24) / trackWidth)) * duration
    }

    // Buffered ranges.
    Item {
        x: 24
        width: slider.trackWidth
        height: parent.height
        visible: slider.duration > 0
        Repeater {
            model: slider.controls ? slider.controls.bufferSpans : []
            Rectangle {
                required property var modelData
                x: modelData.start * parent.width
                width: (modelData.end - modelData.start) * parent.width
                y: (parent.height - 4) / 2
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.24)
            }
        }
    }

    // The track: inactive part, active part, thumb.
    Rectangle {
        x: 24
        width: slider.trackWidth
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(1, 1, 1, 0.3)
        Rectangle {
            width: parent.width * slider.fraction
            height: parent.height
            radius: 2
            color: "white"
        }
    }
    Rectangle {
        objectName: "timelineThumb"
        width: 14
        height: 14
        radius: 7
        color: "white"
        x: 24 + slider.trackWidth * slider.fraction - width / 2
        anchors.verticalCenter: parent.verticalCenter
        visible: slider.enabled
    }

    // Chapter ticks.
    Item {
        x: 24
        width: slider.trackWidth
        height: parent.height
        Repeater {
            model: slider.controls ? slider.controls.chapterTicks : []
            Rectangle {
                required property real modelData
                x: modelData * parent.width - 1
                y: parent.height * 0.45
                width: 2
                height: Math.max(2, parent.height * 0.1)
                radius: 1
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: slider.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPositionChanged: (mouse) => {
            sliderState.hover(mouse.x)
            if (pressed && slider.enabled)
                sliderState.drag(slider.valueAt(mouse.x))
        }
        onPressed: (mouse) => {
            if (slider.enabled)
                sliderState.drag(slider.valueAt(mouse.x))
        }
        onReleased: (mouse) => {
            if (slider.enabled && sliderState.dragging)
                sliderState.dragEnd(slider.valueAt(mouse.x))
        }
        onCanceled: if (sliderState.dragging) sliderState.dragEnd(sliderState.dragValue)
        onEntered: sliderState.hover(mouseX)
        onExited: sliderState.hoverExit()
    }

    // The floating label.
    Column {
        objectName: "timelineLabel"
        visible: sliderState.labelVisible
        readonly property bool withThumbnail: thumbnail.source.toString().length > 0
        x: sliderState.labelBoxLeft
        y: withThumbnail ? -106 : -16
        width: withThumbnail ? 160 : 64
        spacing: 4
        Rectangle {
            visible: parent.withThumbnail
            width: 160
            height: 90
            radius: 6
            color: "black"
            clip: true
            Image {
                id: thumbnail
                objectName: "timelineThumbnail"
                anchors.fill: parent
                source: sliderState.thumbnailUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: false
                cache: false
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 26
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.5)
            Text {
                textFormat: Text.PlainText
                objectName: "timelineLabelText"
                anchors.centerIn: parent
                text: sliderState.labelText
                color: "white"
                font.pixelSize: 12
            }
        }
    }

    Accessible.role: Accessible.Slider
    Accessible.name: Translations.t.videoControls.timelineSlider
}
