import QtQuick
import Orbel

// The controls overlay the player screen lays over the video. Layers, bottom to top: a keep-
// alive pixel, the base tap layer, the tap band (desktop) or skip zones (touch), the control
// layer (backdrop and bar; it takes input only while shown), the skip bubble and speed chip,
// and the skip-intro/credits button. All rules live in PlexVideoControlsState (`controls`);
// the screen sets the inputs and follows its signals.
FocusScope {
    id: overlay
    objectName: "playerControlsOverlay"

    // The player screen (VideoPlayerScreenState): set, it feeds every input below.
    property alias screen: ctl.screen
    property alias player: ctl.player
    property alias hasNext: ctl.hasNext
    property alias hasPrevious: ctl.hasPrevious
    property alias canControl: ctl.canControl
    property alias hasFirstFrame: ctl.hasFirstFrame
    property alias partId: ctl.partId
    property alias selectedMediaIndex: ctl.selectedMediaIndex
    property alias versionCount: ctl.versionCount
    property alias playNextFocusNode: ctl.playNextFocusNode
    property alias pipActive: ctl.pipActive
    // The track, chapter and window buttons of the bar (null: the built-in row).
    property Component trackControls: null
    // The statistics panel, shown while its setting is on.
    property Component performanceOverlay: null
    readonly property alias controls: ctl
    readonly property bool controlsVisible: ctl.showControls

    focus: true

    PlexVideoControlsState {
        id: ctl
        window: overlay.Window.window
    }

    Component.onCompleted: {
        ctl.focusNode.item = overlay
        ctl.start()
    }

    Keys.onPressed: (event) => ctl.handleKeyEvent(event, false)
    Keys.onReleased: (event) => ctl.handleKeyEvent(event, true)

    // Only a pointer that moved counts: the scene repeats hover events for a still pointer
    // whenever the picture under it changes.
    HoverHandler {
        property point last: Qt.point(-1, -1)
        cursorShape: ctl.showControls ? Qt.ArrowCursor : Qt.BlankCursor
        onPointChanged: {
            const p = point.position
            if (p.x === last.x && p.y === last.y)
                return
            last = p
            ctl.showControlsFromPointerActivity()
        }
    }

    Item {
        id: layers
        anchors.fill: parent
        visible: !ctl.pipActive

        // 1. Keeps the scene drawing: a pixel that changes every 100 ms.
        Rectangle {
            id: keepAlive
            property int tick: 0
            width: 1
            height: 1
            color: Qt.rgba(0, 0, 0, tick % 2 === 1 ? 0.2 : 0.1)
            Timer {
                interval: 100
                repeat: true
                running: layers.visible
                onTriggered: keepAlive.tick++
            }
        }

        // 2. Base tap layer.
        MouseArea {
            objectName: "baseTapLayer"
            anchors.fill: parent
            pressAndHoldInterval: 500
            property bool held: false
            onClicked: if (!held) ctl.toggleControls()
            onPressAndHold: { held = true; ctl.handleLongPressStart() }
            onReleased: if (held) { held = false; ctl.handleLongPressEnd() }
            onCanceled: if (held) { held = false; ctl.handleLongPressEnd() }
        }

        // 3. Desktop tap band, or the touch skip zones.
        MouseArea {
            objectName: "desktopTapBand"
            visible: !ctl.isMobile
            x: 0
            y: parent.height * 0.2
            width: parent.width
            height: parent.height * 0.6
            onClicked: ctl.handleDesktopBandTap()
        }
        Repeater {
            model: ctl.isMobile ? 2 : 0
            MouseArea {
                required property int index
                x: index === 0 ? 0 : layers.width * 0.65
                y: layers.height * 0.15
                width: layers.width * 0.35
                height: layers.height * 0.7
                pressAndHoldInterval: 500
                property bool held: false
                onClicked: if (!held) ctl.handleTapInSkipZone(index === 1)
                onPressAndHold: { held = true; ctl.handleLongPressStart() }
                onReleased: if (held) { held = false; ctl.handleLongPressEnd() }
            }
        }

        // 4. The control layer.
        FocusScope {
            id: controlLayer
            objectName: "controlLayer"
            anchors.fill: parent
            enabled: ctl.showControls
            opacity: ctl.showControls ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }

            MouseArea {
                objectName: "controlsTapDetector"
                anchors.fill: parent
                pressAndHoldInterval: 500
                property bool held: false
                onClicked: (mouse) => { if (!held) ctl.handleControlsOverlayTap(mouse.x, mouse.y, width, height) }
                onPressAndHold: { held = true; ctl.handleLongPressStart() }
                onReleased: if (held) { held = false; ctl.handleLongPressEnd() }
                onCanceled: if (held) { held = false; ctl.handleLongPressEnd() }
            }

            // Solid black until the first frame, then a shade at the top and the bottom.
            Rectangle {
                objectName: "backdrop"
                anchors.fill: parent
                visible: !ctl.hasFirstFrame
                color: "black"
            }
            Rectangle {
                objectName: "backdropShade"
                anchors.fill: parent
                visible: ctl.hasFirstFrame
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.7) }
                    GradientStop { position: 0.2; color: Qt.rgba(0, 0, 0, 0) }
                    GradientStop { position: 0.8; color: Qt.rgba(0, 0, 0, 0) }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.7) }
                }
            }

            Loader {
                id: bar
                objectName: "controlBar"
                anchors.fill: parent
                sourceComponent: ctl.isMobile ? mobileBar : desktopBar
                onLoaded: ctl.desktopControls = ctl.isMobile ? null : item.barState
                PointHandler {
                    onActiveChanged: if (active) ctl.restartHideTimerIfPlaying()
                }
            }
        }

        // 5. The skip bubble (touch).
        Rectangle {
            objectName: "skipBubble"
            visible: ctl.showDoubleTapFeedback
            opacity: ctl.doubleTapFeedbackOpacity
            Behavior on opacity { NumberAnimation { duration: MonoTokens.durationSlow } }
            anchors.verticalCenter: parent.verticalCenter
            x: ctl.doubleTapFeedbackForward ? parent.width - width - 60 : 60
            width: bubble.implicitWidth + 40
            height: width
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.6)
            Column {
                id: bubble
                anchors.centerIn: parent
                spacing: 4
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: ctl.doubleTapFeedbackForward ? 0xE01F : 0xE020
                    size: 32
                    color: "white"
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ctl.accumulatedSkipSeconds + Translations.t.settings.secondsShort
                    color: "white"
                    font.pixelSize: 14
                    font.bold: true
                }
            }
        }

        // 6. The double-speed chip.
        Rectangle {
            objectName: "speedChip"
            visible: ctl.showSpeedIndicator
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            width: chip.implicitWidth + 24
            height: chip.implicitHeight + 12
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.7)
            Row {
                id: chip
                anchors.centerIn: parent
                spacing: 4
                AppIcon { icon: 0xE01F; size: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text { textFormat: Text.PlainText; text: "2x"; color: "white"; font.pixelSize: 14; font.bold: true }
            }
        }

        // 7. The skip-intro/credits button.
        SkipMarkerButton {
            id: skipButton
            objectName: "skipMarkerButton"
            controls: ctl
            visible: ctl.skipButtonVisible
            anchors.right: parent.right
            anchors.rightMargin: 24
            y: parent.height - height - (ctl.showControls ? (ctl.isMobile ? 80 : 115) : 24)
            Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        }

        // 8. The statistics panel, below the header so the back button and the title stay
        // readable (at 16 it lay over both).
        Loader {
            objectName: "performanceOverlayLoader"
            x: 16
            y: Math.max(ctl.isMobile ? 60 : 16, bar.item ? bar.item.headerBottom + 8 : 0)
            active: ctl.showPerformanceOverlay && overlay.performanceOverlay !== null
            sourceComponent: overlay.performanceOverlay
        }
    }

    Component {
        id: desktopBar
        DesktopVideoControls {
            controls: ctl
            trackControls: overlay.trackControls
        }
    }
    Component {
        id: mobileBar
        MobileVideoControls {
            controls: ctl
            trackControls: overlay.trackControls
        }
    }
}
