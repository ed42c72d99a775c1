import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The season page: an app bar with the season's title and one row per episode (thumbnail,
// number, title, summary and duration line). Select plays the episode; a held select or the
// menu key opens the episode's menu. Back closes the page with whether anything changed.
FocusScope {
    id: page
    objectName: "seasonDetailScreen"

    property var item: null
    property bool isOffline: false

    readonly property alias controller: controller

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
    StackView.onActivated: if (!page.activeFocus) refocus.restart()
    Timer {
        id: refocus
        interval: 0
        onTriggered: {
            const w = page.Window.window
            const now = w ? w.activeFocusItem : null
            if (!page.activeFocus && page.visible && page.StackView.status === StackView.Active
                    && (now === null || now === w.contentItem || !now.visible))
                list.forceActiveFocus()
        }
    }

    Keys.onPressed: (event) => controller.handleBackKey(event, false)
    Keys.onReleased: (event) => controller.handleBackKey(event, true)

    Rectangle { anchors.fill: parent; color: Theme.background }

    CustomAppBar {
        id: appBar
        width: parent.width
        title: controller.title
        onBackPressed: function() { Navigator.popRouteOf(page, controller.watchStateChanged) }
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
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width - 60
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
}
