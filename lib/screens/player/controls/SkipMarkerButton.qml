import QtQuick
import Orbel

// "Skip Intro", "Skip Credits" or "Next Episode", with the auto-skip countdown filling it from
// the left. Pressing it (tap, or select while focused) skips at once; Arrow Down moves the
// focus to the bar's play/pause button.
FocusableWrapper {
    id: skip

    property PlexVideoControlsState controls: null

    focusNode: controls ? controls.skipMarkerFocusNode : null
    borderRadius: 8
    useBackgroundFocus: true
    focusFill: FocusTheme.focusBackgroundOnDark
    autoScroll: false
    descendantsAreFocusable: false
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24
    semanticLabel: controls ? controls.skipButtonLabel : ""
    onSelect: function() { if (skip.controls) skip.controls.skipMarkerPressed() }
    onKeyEvent: function(event, released) { return skip.controls ? skip.controls.handleSkipButtonKey(event, released) : false }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.9)
        layer.enabled: true

        // The countdown's fill, clipped to the corners.
        Rectangle {
            objectName: "skipProgress"
            visible: skip.controls && skip.controls.autoSkipRunning
            width: parent.width * Math.round((skip.controls ? skip.controls.autoSkipProgress : 0) * 100) / 100
            height: parent.height
            radius: 8
            color: Qt.rgba(0, 0, 1, 0.2)
        }
    }
    Rectangle {
        // The shadow: black 30 %, 2 px down.
        z: -1
        anchors.fill: face
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Text {
            textFormat: Text.PlainText
            objectName: "skipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: skip.controls ? skip.controls.skipButtonLabel : ""
            color: "black"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: skip.controls && skip.controls.skipButtonIsNext ? 0xE044 : 0xE01F
            size: 20
            color: "black"
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (skip.controls) skip.controls.skipMarkerPressed()
    }
}
