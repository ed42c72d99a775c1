import QtQuick
import QtQuick.Layouts
import Orbel

// The desktop control layer: the header at the top and, once the first frame shows, the
// timeline above one row of transport buttons, the ends-at time, the volume control and the
// track controls. Arrow keys move between the buttons (DesktopVideoControlsState holds the
// rules); the timeline seeks with them.
Item {
    id: desktop

    property PlexVideoControlsState controls: null
    // The track, chapter and window buttons; null: the built-in row.
    property Component trackControls: null
    readonly property alias barState: barState
    // Where the header ends: what lies over the video's top (the statistics panel) starts below.
    readonly property real headerBottom: header.y + header.height

    DesktopVideoControlsState {
        id: barState
        controls: desktop.controls
    }

    readonly property bool canControl: controls ? controls.canControl : false
    readonly property bool hasChapters: controls ? controls.hasChapters : false
    readonly property int seekStep: controls ? controls.seekTimeSmall : 10
    readonly property color greyed: Qt.rgba(1, 1, 1, 0.54)

    function act(f) {
        return desktop.canControl ? f : null
    }

    VideoControlsHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 16
        title: desktop.controls ? desktop.controls.title : ""
        subtitle: desktop.controls ? desktop.controls.subtitle : ""
        onBack: function() { if (desktop.controls) desktop.controls.backRequested() }
    }

    ColumnLayout {
        id: bottom
        objectName: "bottomBlock"
        visible: desktop.controls && desktop.controls.hasFirstFrame
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 16
        spacing: 4

        VideoTimelineBar {
            id: timeline
            objectName: "timeline"
            Layout.fillWidth: true
            controls: desktop.controls
            horizontal: true
            focusNode: barState.timelineFocusNode
            keyHandler: function(event, released) { return barState.handleTimelineKeyEvent(event, released) }
            onFocusChange: function(focused) { barState.onFocusChange(focused) }
            enabled: desktop.canControl
        }

        RowLayout {
            id: buttonRow
            Layout.fillWidth: true
            spacing: 0

            Row {
                objectName: "transportButtons"
                opacity: desktop.canControl ? 1 : 0.5
                Repeater {
                    model: 7
                    ControlBarButton {
                        required property int index
                        objectName: "transport" + index
                        focusNode: barState.buttonFocusNodes[index]
                        keyHandler: function(event, released) { return barState.handleButtonKeyEvent(index, event, released) }
                        onFocusChange: function(focused) { barState.onFocusChange(focused) }
                        readonly property var spec: desktop.buttonSpec(index)
                        glyph: spec.glyph
                        iconSize: spec.size
                        iconColor: spec.greyed ? desktop.greyed : "white"
                        action: spec.action
                        label: spec.label
                        tooltip: index === 1 || index === 5 ? spec.label : ""
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "endsAtText"
                Layout.leftMargin: 8
                text: desktop.controls ? desktop.controls.endsAtText : ""
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
            }

            Item { Layout.fillWidth: true }

            VolumeControl {
                objectName: "volumeControl"
                controls: desktop.controls
                bar: barState
            }

            Item { width: 16 }

            Loader {
                objectName: "trackControls"
                sourceComponent: desktop.trackControls ? desktop.trackControls : builtInTrackControls
            }
        }
    }

    // Entry i of the transport row: glyph, size, action (null: none), label, greyed.
    function buttonSpec(i) {
        const c = desktop.controls
        const vc = Translations.t.videoControls
        const playing = c ? c.playing : false
        switch (i) {
        case 0: return { glyph: 0xE045, size: 24, label: vc.previousButton,
                         greyed: !c || !c.hasPrevious || !canControl,
                         action: act(c && c.hasPrevious ? function() { c.previousRequested() } : null) }
        case 1: return { glyph: 0xE020, size: 24, label: c ? c.previousChapterLabel : vc.previousChapterButton,
                         greyed: !hasChapters || !canControl,
                         action: act(hasChapters ? function() { c.seekToPreviousChapter() } : null) }
        case 2: return { glyph: c ? c.replayIcon : 0, size: 24, label: vc.seekBackwardButton({ seconds: seekStep }),
                         greyed: false, action: act(function() { c.seekByTime(false) }) }
        case 3: return { glyph: playing ? 0xE034 : 0xE037, size: 32,
                         label: playing ? vc.pauseButton : vc.playButton, greyed: false,
                         action: act(function() { c.playOrPause() }) }
        case 4: return { glyph: c ? c.forwardIcon : 0, size: 24, label: vc.seekForwardButton({ seconds: seekStep }),
                         greyed: false, action: act(function() { c.seekByTime(true) }) }
        case 5: return { glyph: 0xE01F, size: 24, label: c ? c.nextChapterLabel : vc.nextChapterButton,
                         greyed: !hasChapters || !canControl,
                         action: act(hasChapters ? function() { c.seekToNextChapter() } : null) }
        default: return { glyph: 0xE044, size: 24, label: vc.nextButton,
                          greyed: !c || !c.hasNext || !canControl,
                          action: act(c && c.hasNext ? function() { c.nextRequested() } : null) }
        }
    }

    // Until the track controls are given: the sheets by name and the window actions, on the
    // bar's eight track-control focus nodes.
    Component {
        id: builtInTrackControls
        Row {
            id: trackRow
            readonly property var entries: {
                const c = desktop.controls
                const vc = Translations.t.videoControls
                let list = [
                    { glyph: 0xE8B8, label: vc.settingsButton, run: function() { c.requestSheet("settings") } },
                    { glyph: 0xE3A1, label: vc.audioTrackButton, run: function() { c.requestSheet("audio") } },
                    { glyph: 0xE048, label: vc.subtitlesButton, run: function() { c.requestSheet("subtitles") } }]
                if (c && c.hasChapters)
                    list.push({ glyph: 0xE896, label: vc.chaptersButton, run: function() { c.requestSheet("chapters") } })
                if (c && c.versionCount > 1)
                    list.push({ glyph: 0xE04A, label: vc.versionsButton, run: function() { c.requestSheet("versions") } })
                list.push({ glyph: 0xF10D, iconColor: c && c.isAlwaysOnTop ? "white" : Qt.rgba(1, 1, 1, 0.7), label: vc.alwaysOnTopButton,
                            run: function() { c.toggleAlwaysOnTop() } })
                list.push({ glyph: c && c.isFullscreen ? 0xE5D1 : 0xE5D0,
                            label: c && c.isFullscreen ? vc.exitFullscreenButton : vc.fullscreenButton,
                            run: function() { c.toggleFullscreen() } })
                return list
            }
            Repeater {
                model: trackRow.entries.length
                ControlBarButton {
                    required property int index
                    objectName: "trackControl" + index
                    readonly property var entry: trackRow.entries[index]
                    focusNode: barState.trackControlFocusNodes[index]
                    glyph: entry.glyph
                    label: entry.label
                    action: entry.run
                    onFocusChange: function(focused) { barState.onFocusChange(focused) }
                    keyHandler: function(event, released) {
                        return barState.handleTrackControlKeyEvent(index, trackRow.entries.length, event, released)
                    }
                }
            }
        }
    }
}
