import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The player screen. The native video is drawn by the host beneath the whole window; this page
// is see-through where nothing is drawn, so the video shows in the video area.
//
// Layers, bottom to top (each a direct child, later ones drawn above):
//   1. loading view   black with a spinner until the player is configured
//   2. video          the Video item: black until the first picture, then clear
//   3. controlsLayer  the controls overlay (PlayerControlsOverlay) is mounted here; it reads
//                     `controller` (VideoPlayerScreenState) and writes controller.controlsVisible;
//                     its bar holds the track row (OverlayTrackControls) whose sheets rise over
//                     the whole window, and it shows the statistics panel while its setting is on
//   4. playNextCard   the play-next card with its countdown
//   5. stillWatching  the still-watching prompt over a dark veil
//   6. buffering      the spinner while buffering or before the first frame
//   7. topLayer       always-on-top views
//   8. exitCover      opaque black while the screen leaves, over everything
FocusScope {
    id: page
    objectName: "videoPlayerScreen"

    // The route's arguments.
    property var metadata
    property var preferredAudioTrack
    property var preferredSubtitleTrack
    property int selectedMediaIndex: 0
    property bool isOffline: false

    // The shells below every page step aside so the video shows through.
    readonly property bool seeThrough: true
    readonly property alias controller: controller
    readonly property alias controlsLayer: controlsLayer
    readonly property alias topLayer: topLayer

    focus: true

    VideoPlayerScreenState {
        id: controller
        metadata: page.metadata
        preferredAudioTrack: page.preferredAudioTrack
        preferredSubtitleTrack: page.preferredSubtitleTrack
        selectedMediaIndex: page.selectedMediaIndex
        isOffline: page.isOffline
        view: page

        onFocusRequested: (target) => {
            if (target === "playNextConfirm") playNextConfirm.forceActiveFocus()
            else if (target === "stillWatchingContinue") stillWatchingContinue.forceActiveFocus()
        }
    }

    Component.onCompleted: controller.start()

    // Back leaves the player at its key-up (its press is claimed here, so the page below never
    // sees the release); other navigation keys that reach the page stop here.
    Keys.onPressed: (event) => {
        if (BackKeys.isBackKey(event.key))
            BackKeys.handleBackKeyAction(event, false, function() {})
        else if (BackKeys.isDpadDirection(event.key) || BackKeys.isSelectKey(event.key))
            event.accepted = true
    }
    Keys.onReleased: (event) => {
        if (BackKeys.isBackKey(event.key))
            BackKeys.handleBackKeyAction(event, true, function() { controller.handleBackButton() })
    }

    // The screen takes the focus as it starts coming in (and again once in, should anything
    // have taken it meanwhile): keys pressed during the transition, Back among them, are the
    // player's and must not reach the page below, which keeps the focus it had otherwise.
    PageStack.onActivating: if (!controller.isExiting) forceActiveFocus()
    PageStack.onActivated: if (!controller.isExiting) forceActiveFocus()

    // Focus comes back to the page when nothing inside it holds it (not while leaving, and not
    // while a sheet or dialog over the window holds it).
    onActiveFocusChanged: if (!activeFocus && !controller.isExiting) refocus.restart()
    function focusInPopup() {
        for (let item = page.Window.activeFocusItem; item; item = item.parent)
            if (item === T.Overlay.overlay) return true
        return false
    }
    Timer {
        id: refocus
        interval: 0
        onTriggered: if (!page.activeFocus && !controller.isExiting && page.visible && !page.focusInPopup()
                         && page.PageStack.status === PageStack.Active) page.forceActiveFocus()
    }

    // 1. Loading view.
    Rectangle {
        objectName: "playerLoading"
        anchors.fill: parent
        color: "black"
        visible: !controller.isPlayerInitialized || !controller.player
        ProgressRing {
            anchors.centerIn: parent
            color: "white"
            running: parent.visible
        }
    }

    // 2. Video.
    Video {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        // The page slides in with the stack's transition; the video follows only its own
        // geometry, so one pixel of margin until the page has arrived makes it send its final place.
        anchors.leftMargin: page.PageStack.status === PageStack.Active ? 0 : 1
        visible: controller.isPlayerInitialized && controller.player !== null
        player: controller.player
        onWidthChanged: controller.videoAreaLaidOut(width, height)
        onHeightChanged: controller.videoAreaLaidOut(width, height)
    }

    // 3. Controls.
    Item {
        id: controlsLayer
        objectName: "controlsLayer"
        anchors.fill: parent
        visible: video.visible
        PlayerControlsOverlay {
            id: controlsOverlay
            anchors.fill: parent
            focus: true
            screen: controller
            trackControls: Component { OverlayTrackControls { controls: controlsOverlay.controls } }
            performanceOverlay: Component { PlayerPerformanceOverlay { player: controller.player } }
        }
    }

    // 4. Play-next card.
    Rectangle {
        id: playNextCard
        objectName: "playNextCard"
        visible: controller.showPlayNextDialog && controller.nextEpisodeLabel !== "" && !controller.isPipActive
        width: 320
        anchors.right: parent.right
        anchors.rightMargin: 24
        y: parent.height - height - (controller.controlsVisible ? 100 : 24)
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        height: playNextColumn.implicitHeight + 32
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.9)

        Column {
            id: playNextColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4
            Row {
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: "Next Episode"
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                AppIcon {
                    visible: controller.isShuffleActive
                    icon: 0xE043
                    size: 12
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "playNextTitle"
                width: parent.width
                text: controller.nextEpisodeLabel
                color: "white"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Item { width: 1; height: 8 }
            Row {
                width: parent.width
                spacing: 8
                PlayerCardButton {
                    id: playNextCancel
                    objectName: "playNextCancel"
                    width: (parent.width - 8) / 2
                    text: Translations.t.dialog.cancel
                    rightNeighbour: playNextConfirm
                    onClicked: controller.cancelAutoPlay()
                }
                PlayerCardButton {
                    id: playNextConfirm
                    objectName: "playNextConfirm"
                    width: (parent.width - 8) / 2
                    filled: true
                    text: controller.autoPlayCountdown >= 1 ? String(controller.autoPlayCountdown) : Translations.t.videoControls.playNext
                    trailingGlyph: controller.autoPlayCountdown >= 1 ? 0xE037 : 0
                    leftNeighbour: playNextCancel
                    onClicked: controller.playNext()
                }
            }
        }
    }

    // 5. Still-watching prompt.
    Rectangle {
        objectName: "stillWatchingPrompt"
        anchors.fill: parent
        visible: controller.showStillWatchingPrompt
        color: Qt.rgba(0, 0, 0, 0.7)
        MouseArea { anchors.fill: parent }  // the veil takes the pointer

        Rectangle {
            anchors.centerIn: parent
            width: 340
            height: stillColumn.implicitHeight + 48
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.95)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1)

            Column {
                id: stillColumn
                x: 24
                y: 24
                width: parent.width - 48
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xF174
                    size: 48
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                Item { width: 1; height: 16 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Translations.t.videoControls.stillWatching
                    color: "white"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Item { width: 1; height: 8 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "stillWatchingCountdown"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Translations.t.videoControls.pausingIn({seconds: controller.stillWatchingCountdown})
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 14
                }
                Item { width: 1; height: 24 }
                Row {
                    width: parent.width
                    spacing: 12
                    PlayerCardButton {
                        id: stillWatchingPause
                        objectName: "stillWatchingPause"
                        width: (parent.width - 12) / 2
                        text: Translations.t.videoControls.pauseButton
                        rightNeighbour: stillWatchingContinue
                        onClicked: controller.stillWatchingPause()
                    }
                    PlayerCardButton {
                        id: stillWatchingContinue
                        objectName: "stillWatchingContinue"
                        width: (parent.width - 12) / 2
                        filled: true
                        text: Translations.t.videoControls.continueWatching
                        leftNeighbour: stillWatchingPause
                        onClicked: controller.stillWatchingContinue()
                    }
                }
            }
        }
    }

    // 6. Buffering.
    Rectangle {
        objectName: "bufferingIndicator"
        anchors.centerIn: parent
        visible: video.visible && !controller.isPipActive && !controller.isExiting
                 && (controller.isBuffering || !controller.hasFirstFrame)
        width: 72
        height: 72
        radius: 36
        color: Qt.rgba(0, 0, 0, 0.5)
        ProgressRing {
            anchors.centerIn: parent
            size: 40
            strokeWidth: 3
            color: "white"
            running: parent.visible
        }
    }

    // 7. Always on top.
    Item {
        id: topLayer
        objectName: "topLayer"
        anchors.fill: parent
    }

    // 8. Exit cover.
    Rectangle {
        objectName: "exitCover"
        anchors.fill: parent
        visible: controller.isExiting
        color: "black"
    }
}
