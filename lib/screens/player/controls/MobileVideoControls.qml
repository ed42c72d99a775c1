import QtQuick
import QtQuick.Layouts
import Orbel

// The touch control layer: the header with the track buttons, a centre row of previous,
// play/pause and next, and the two-row timeline with the finish time. No keyboard focus.
Item {
    id: mobile

    property PlexVideoControlsState controls: null
    property Component trackControls: null
    readonly property bool landscape: width > height
    readonly property bool shown: controls && controls.hasFirstFrame
    // Where the header ends: what lies over the video's top (the statistics panel) starts below.
    readonly property real headerBottom: header.y + header.height

    VideoControlsHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        title: mobile.controls ? mobile.controls.title : ""
        subtitle: mobile.controls ? mobile.controls.subtitle : ""
        onBack: function() { if (mobile.controls) mobile.controls.backRequested() }
        Loader { sourceComponent: mobile.trackControls }
    }

    Row {
        objectName: "centreRow"
        anchors.centerIn: parent
        spacing: 24
        visible: mobile.controls && mobile.controls.canControl && mobile.shown
        readonly property bool playing: mobile.controls ? mobile.controls.playing : false
        CircularControlButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: 0xE045
            iconSize: 48
            label: Translations.t.videoControls.previousButton
            onPressed: mobile.controls && mobile.controls.hasPrevious ? function() { mobile.controls.previousRequested() } : null
        }
        CircularControlButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: parent.playing ? 0xE034 : 0xE037
            iconSize: 72
            label: parent.playing ? Translations.t.videoControls.pauseButton : Translations.t.videoControls.playButton
            onPressed: function() { mobile.controls.touchPlayPause() }
        }
        CircularControlButton {
            anchors.verticalCenter: parent.verticalCenter
            glyph: 0xE044
            iconSize: 48
            label: Translations.t.videoControls.nextButton
            onPressed: mobile.controls && mobile.controls.hasNext ? function() { mobile.controls.nextRequested() } : null
        }
    }

    VideoTimelineBar {
        visible: mobile.shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        controls: mobile.controls
        horizontal: false
        enabled: mobile.controls ? mobile.controls.canControl : false
        showFinishTime: true
    }
}
