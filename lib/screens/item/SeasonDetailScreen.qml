import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Orbel

// The season page: an app bar with the season's title and, online, its download button, and
// one row per episode (thumbnail, number, download state, title, summary and duration line).
// Select plays the episode; a held select or the menu key opens the episode's menu; Up from
// the first episode reaches the download button. Back closes the page with whether anything
// changed.
FocusScope {
    id: page
    objectName: "seasonDetailScreen"

    property var item: null
    property bool isOffline: false

    readonly property alias controller: controller
    // The season's download button in the app bar (online only).
    readonly property Item downloadButton: downloadButtonLoader.item

    SeasonDetailController {
        id: controller
        isOffline: page.isOffline
        item: page.item
        view: page
    }
    Component.onCompleted: FocusUtils.afterNextFrame(page, function() { controller.start() })

    MediaContextMenu {
        id: episodeMenu
        onRefreshRequested: (key) => controller.refreshEpisode(key)
        onListRefreshRequested: controller.reload()
    }

    // The rows shown, replaced whenever the controller changes; the focused row stays where it
    // was (a mark from the episode's menu leaves the focus on that episode).
    function showEpisodes() {
        const keep = list.focusedRow
        list.model = controller.episodes
        if (keep > 0 && list.count > 0) {
            list.currentIndex = Math.min(keep, list.count - 1)
            list.focusedRow = list.currentIndex
        }
    }
    Connections {
        target: controller
        function onChanged() { page.showEpisodes() }
    }

    // Focus that falls out of every view (a dialog over the page closed after the menu that
    // opened it went) comes back to the episode it was on, so the keys keep working.
    onActiveFocusChanged: if (!activeFocus) refocus.restart()
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() { if (!page.activeFocus) refocus.restart() }
    }
    // Focus that fell out while the page was still coming back (the player leaving through a
    // popup of its own) is taken back once the page is in place.
    PageStack.onActivated: if (!page.activeFocus) refocus.restart()
    Timer {
        id: refocus
        interval: 0
        onTriggered: {
            const w = page.Window.window
            const now = w ? w.activeFocusItem : null
            if (!page.activeFocus && page.visible && page.PageStack.status === PageStack.Active
                    && (now === null || now === w.contentItem || !now.visible))
                list.forceActiveFocus()
        }
    }

    // Another page is over this one in the stack, or this one is leaving it.
    function covered() {
        const status = page.PageStack.status
        return page.PageStack.view !== null && status !== PageStack.Active && status !== PageStack.Activating
    }

    Keys.onPressed: (event) => controller.handleBackKey(event, false)
    Keys.onReleased: (event) => controller.handleBackKey(event, true)

    Rectangle { anchors.fill: parent; color: Theme.background }

    CustomAppBar {
        id: appBar
        width: parent.width
        title: controller.title
        onBackPressed: function() { Navigator.popRouteOf(page, controller.watchStateChanged) }
        // Online only: an offline page has nothing of it (no focus stop, nothing hidden).
        Loader {
            id: downloadButtonLoader
            active: !controller.isOffline
            width: active ? 44 : 0
            height: 44
            sourceComponent: SeasonDownloadButton { }
        }
    }

    ProgressRing {
        anchors.centerIn: parent
        visible: controller.isLoading
        running: visible
    }

    Column {
        objectName: "noEpisodes"
        anchors.centerIn: parent
        visible: !controller.isLoading && controller.episodes.length === 0
        spacing: 16
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; icon: 0xE404; size: 64; color: MonoTokens.textMuted }
        Text { textFormat: Text.PlainText; text: Translations.t.messages.noEpisodesFoundGeneral; color: MonoTokens.textMuted; font.pixelSize: 22 }
    }

    ListView {
        id: list
        objectName: "episodeList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !controller.isLoading && controller.episodes.length > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Set by showEpisodes: a new list would otherwise put the focus on its first row.
        model: []
        keyNavigationEnabled: true
        focus: true

        // The row that last had focus, kept inside the list whenever it changes (a reload after
        // the player, a deleted episode), so focus comes back to a row that exists.
        property int focusedRow: 0
        onCountChanged: {
            focusedRow = Math.max(0, Math.min(focusedRow, count - 1))
            if (count > 0 && (activeFocus || (controller.wasKeyboardMode && currentIndex <= 0)))
                FocusUtils.afterNextFrame(list, function() {
                    // Unless the keys went on to the app bar's button meanwhile, or a page
                    // covers this one (the player's saved position reloads the rows under it).
                    if (page.downloadButton && page.downloadButton.activeFocus) return
                    if (page.covered()) return
                    list.currentIndex = Math.min(list.focusedRow, list.count - 1)
                    if (list.currentItem) list.currentItem.forceActiveFocus()
                })
        }
        delegate: FocusableWrapper {
            id: row
            required property var modelData
            required property int index
            objectName: "episodeRow_" + index
            width: list.width
            height: content.height + 24
            enableLongPress: true
            useBackgroundFocus: true
            disableScale: true
            borderRadius: 0
            onSelect: function() { controller.playEpisode(row.index) }
            onLongPress: function() { episodeMenu.show(row.modelData.item, row, true) }
            // Up from the first episode: the season's download button.
            onNavigateUp: row.index === 0 && page.downloadButton && page.downloadButton.visible
                          ? function() { page.downloadButton.forceActiveFocus() } : null
            onActiveFocusChanged: if (activeFocus) { list.currentIndex = index; list.focusedRow = index }

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: (mouse) => episodeMenu.storeTapPosition(row, mouse.x, mouse.y)
                onClicked: (mouse) => {
                    if (mouse.button === Qt.RightButton) episodeMenu.show(row.modelData.item, row, false)
                    else if (!episodeMenu.isMenuOpen) controller.playEpisode(row.index)
                }
                onPressAndHold: episodeMenu.show(row.modelData.item, row, false)
                Rectangle { anchors.fill: parent; color: Theme.colorScheme.surface; opacity: parent.containsMouse ? 0.05 : 0 }
            }
            Row {
                id: content
                x: 16; y: 12
                width: row.width - 32
                spacing: 16
                Item {
                    width: 160; height: 90
                    PlexOptimizedImage {
                        anchors.fill: parent
                        serverId: row.modelData.serverId
                        imagePath: row.modelData.thumb
                        imageType: "thumb"
                        localFilePath: row.modelData.localThumb
                        offline: controller.isOffline
                        fallbackIcon: 0xE04A
                        blurred: row.modelData.blur
                        cornerRadius: 6
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        gradient: Gradient {
                            GradientStop { position: 0.5; color: "transparent" }
                            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.2) }
                        }
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 32; height: 32; radius: 16
                        color: Qt.rgba(0, 0, 0, 0.55)
                        AppIcon { anchors.centerIn: parent; icon: 0xE037; size: 20; color: "white" }
                    }
                    Rectangle {
                        objectName: "episodeProgress"
                        visible: row.modelData.progress >= 0
                        anchors.bottom: parent.bottom
                        width: parent.width * Math.max(0, row.modelData.progress); height: 3
                        color: Theme.colorScheme.primary
                    }
                    Rectangle {
                        objectName: "episodeWatched"
                        visible: row.modelData.watched
                        anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 4
                        width: 20; height: 20; radius: 10
                        color: MonoTokens.text
                        AppIcon { anchors.centerIn: parent; icon: 0xE5CA; size: 12; color: MonoTokens.bg }
                    }
                }
                Column {
                    width: content.width - 176
                    spacing: 6
                    Row {
                        spacing: 8
                        width: parent.width
                        Rectangle {
                            visible: row.modelData.number.length > 0
                            width: numberText.implicitWidth + 10; height: numberText.implicitHeight + 4; radius: 4
                            color: Theme.colorScheme.primaryContainer
                            Text { textFormat: Text.PlainText; id: numberText; anchors.centerIn: parent; text: row.modelData.number; font.pixelSize: 11; font.weight: Font.DemiBold; color: Theme.colorScheme.onPrimaryContainer }
                        }
                        EpisodeDownloadIndicator {
                            id: indicator
                            look: row.modelData.download || ({})
                            anchors.verticalCenter: numberText.parent.verticalCenter
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width - 60 - (indicator.visible ? indicator.width + 8 : 0)
                            text: row.modelData.title
                            color: MonoTokens.text
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    CollapsibleText {
                        visible: row.modelData.summary.length > 0
                        width: parent.width
                        text: row.modelData.summary
                        maxLines: 3
                        color: MonoTokens.textMuted
                    }
                    Text { textFormat: Text.PlainText; text: row.modelData.meta; color: MonoTokens.textMuted; font.pixelSize: 12 }
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: MonoTokens.border }
        }
    }

    // The muted text colour moved 30 % towards a named colour.
    function tinted(name) {
        const named = { "orange": "#FB8C00", "amber": "#FFC107", "red": "#E53935", "grey": "#9E9E9E",
                        "green": "#43A047", "blue": "#1E88E5" }
        const to = Qt.color(named[name] || MonoTokens.textMuted)
        const from = Qt.color(MonoTokens.textMuted)
        return Qt.rgba(from.r + (to.r - from.r) * 0.3, from.g + (to.g - from.g) * 0.3, from.b + (to.b - from.b) * 0.3, 1)
    }

    // An episode's download state beside its title: being queued, queued, running (a ring of its
    // progress), paused, failed, cancelled or done; nothing without a download.
    component EpisodeDownloadIndicator: Item {
        id: indicatorView
        property var look: ({})
        readonly property string kind: look.kind || ""
        objectName: "episodeDownload"
        visible: kind.length > 0
        width: kind === "ring" ? 14 : 12
        height: width
        ProgressRing {
            anchors.fill: parent
            size: 12
            strokeWidth: 2
            color: MonoTokens.textMuted
            visible: indicatorView.kind === "spinner"
            running: visible
        }
        AppIcon {
            anchors.centerIn: parent
            visible: indicatorView.kind === "icon"
            icon: indicatorView.look.icon || 0
            size: 12
            color: page.tinted(indicatorView.look.tint || "")
        }
        Shape {
            id: ring
            anchors.fill: parent
            visible: indicatorView.kind === "ring"
            layer.enabled: true
            layer.samples: 4
            readonly property color ringColor: page.tinted("blue")
            ShapePath {
                strokeColor: Qt.rgba(ring.ringColor.r, ring.ringColor.g, ring.ringColor.b, 0.3)
                strokeWidth: 2
                fillColor: "transparent"
                PathAngleArc { centerX: 7; centerY: 7; radiusX: 6; radiusY: 6; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: ring.ringColor
                strokeWidth: 2
                fillColor: "transparent"
                PathAngleArc {
                    centerX: 7; centerY: 7; radiusX: 6; radiusY: 6; startAngle: -90
                    sweepAngle: 360 * Math.max(0, Math.min(1, indicatorView.look.progress || 0))
                }
            }
        }
    }

    // The season's download button in the app bar: its state's symbol (a spinner while it is
    // being queued or downloaded), its tooltip, select or a click presses it; Down goes back to
    // the episodes.
    component SeasonDownloadButton: FocusScope {
        id: button
        readonly property var look: controller.downloadButton
        objectName: "seasonDownloadButton"
        visible: !controller.isOffline && (look.kind || "").length > 0
        width: 44
        height: 44
        activeFocusOnTab: true
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: area.containsMouse ? Theme.colorScheme.secondaryContainer : "transparent"
        }
        AppIcon {
            anchors.centerIn: parent
            visible: button.look.kind === "icon"
            icon: button.look.icon || 0
            size: 24
            color: button.look.color === "amber" ? "#FFC107" : button.look.color === "red" ? "#E53935"
                 : button.look.color === "green" ? "#43A047" : button.look.color === "orange" ? "#FB8C00"
                 : button.look.color === "grey" ? "#9E9E9E" : MonoTokens.text
            opacity: button.look.enabled ? 1 : 0.6
        }
        ProgressRing {
            anchors.centerIn: parent
            size: 20
            strokeWidth: 2
            visible: button.look.kind === "spinner" || button.look.kind === "progress"
            running: visible
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: controller.pressDownload()
        }
        ToolTip.visible: area.containsMouse && (button.look.tooltip || "").length > 0
        ToolTip.text: button.look.tooltip || ""
        Accessible.role: Accessible.Button
        Accessible.name: button.look.tooltip || ""
        Keys.onPressed: (event) => {
            if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
                event.accepted = true
                controller.pressDownload()
            } else if (event.key === Qt.Key_Down && list.count > 0) {
                event.accepted = true
                list.forceActiveFocus()
                if (list.currentItem) list.currentItem.forceActiveFocus()
            }
        }
        FocusRing { shown: button.activeFocus && InputModeTracker.isKeyboardMode; cornerRadius: 22 }
    }
}
