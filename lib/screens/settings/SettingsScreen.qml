import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The Settings tab: six cards of rows that switch a setting at once, open its dialog or open
// another settings page. Up and down move between the rows, select acts on the focused one, and
// left goes to the side rail; the row focused last gets the focus back when the tab is entered.
FocusScope {
    id: page
    objectName: "settingsScreen"

    readonly property alias controller: state
    // Run when the user leaves the left edge (focus to the side rail).
    property var onLeftEdge: null

    SettingsScreenState {
        id: state
        view: page
        onSidebarRequested: if (typeof page.onLeftEdge === "function") page.onLeftEdge()
        // Entered while still loading: the first row takes the focus once it is there.
        onLoadFinished: if (page.activeFocus) Qt.callLater(state.focusActiveTabIfReady)
    }

    readonly property var values: state.values
    readonly property var s: Translations.t.settings

    function node(key) { return state.focusTracker.get(key) }
    function moveFocus(from, forward) {
        let next = from.nextItemInFocusChain(forward)
        while (next && next !== from && !next.objectName.startsWith("row_"))
            next = next.nextItemInFocusChain(forward)
        if (next && next !== from) {
            const a = from.mapToItem(body, 0, 0).y, b = next.mapToItem(body, 0, 0).y
            if (forward ? b > a : b < a)
                next.forceActiveFocus()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ProgressRing {
        objectName: "settingsLoading"
        anchors.centerIn: parent
        visible: state.loading
        running: visible
    }

    CustomAppBar {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !state.loading
        title: page.s.title
    }

    Flickable {
        id: flick
        objectName: "settingsFlickable"
        visible: !state.loading
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(body.implicitHeight + 48, height + 1)
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        Behavior on contentY {
            enabled: !flick.moving
            NumberAnimation { duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic }
        }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        function ensureVisible(item) {
            const top = item.mapToItem(body, 0, 0).y - 24
            const bottom = top + item.height + 48
            // Near the top the page scrolls back whole, so the first card's heading shows again.
            if (top < contentY)
                contentY = top < 64 ? 0 : top
            else if (bottom > contentY + height)
                contentY = Math.min(Math.max(0, contentHeight - height), bottom - height)
        }

        Column {
            id: body
            y: 8
            x: Math.max(24, (flick.width - width) / 2)
            width: Math.min(flick.width - 48, 880)
            spacing: 16

            // Keys of every row: up and down between rows, left to the rail.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Left) {
                    state.leftEdge()
                    event.accepted = true
                } else if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                    const focused = page.Window.activeFocusItem
                    if (focused && focused.objectName.startsWith("row_"))
                        page.moveFocus(focused, event.key === Qt.Key_Down)
                    event.accepted = true
                }
            }

            SettingsCard {
                objectName: "card_appearance"
                width: body.width
                heading: page.s.appearance
                SettingsTile {
                    objectName: "row_theme"
                    width: parent.width
                    focusNode: page.node("theme")
                    readonly property string mode: ThemeProvider.themeMode
                    glyph: mode === "light" ? 0xE518 : mode === "dark" ? 0xE51C : mode === "oled" ? 0xEB37 : 0xE1AB
                    title: page.s.theme
                    subtitle: mode === "light" ? "Light" : mode === "dark" ? "Dark" : mode === "oled" ? "OLED" : "System"
                    onTap: () => state.activateRow("theme")
                }
                SettingsTile {
                    objectName: "row_language"
                    width: parent.width
                    focusNode: page.node("language")
                    glyph: 0xE894
                    title: page.s.language
                    subtitle: state.currentLanguageName
                    onTap: () => state.activateRow("language")
                }
                SettingsTile {
                    objectName: "row_library_density"
                    width: parent.width
                    focusNode: page.node("library_density")
                    glyph: 0xEB9E
                    title: page.s.libraryDensity
                    subtitle: SettingsProvider.libraryDensity === "compact" ? "Compact"
                            : SettingsProvider.libraryDensity === "comfortable" ? "Comfortable" : "Normal"
                    onTap: () => state.activateRow("library_density")
                }
                SettingsTile {
                    objectName: "row_view_mode"
                    width: parent.width
                    focusNode: page.node("view_mode")
                    glyph: SettingsProvider.viewMode === "grid" ? 0xE9B0 : 0xE8EF
                    title: page.s.viewMode
                    subtitle: SettingsProvider.viewMode === "grid" ? page.s.gridView : page.s.listView
                    onTap: () => state.activateRow("view_mode")
                }
                SettingsTile {
                    objectName: "row_episode_poster_mode"
                    width: parent.width
                    focusNode: page.node("episode_poster_mode")
                    glyph: 0xE413
                    title: page.s.episodePosterMode
                    subtitle: Translations.t, SettingsProvider.episodePosterModeDisplayName
                    onTap: () => state.activateRow("episode_poster_mode")
                }
                SettingsTile {
                    objectName: "row_show_hero_section"
                    width: parent.width
                    focusNode: page.node("show_hero_section")
                    glyph: 0xE8EB
                    isSwitch: true
                    checked: SettingsProvider.showHeroSection
                    title: page.s.showHeroSection
                    subtitle: page.s.showHeroSectionDescription
                    onTap: (v) => SettingsProvider.setFlag("showHeroSection", v)
                }
                SettingsTile {
                    objectName: "row_use_global_hubs"
                    width: parent.width
                    focusNode: page.node("use_global_hubs")
                    glyph: 0xE88A
                    isSwitch: true
                    checked: SettingsProvider.useGlobalHubs
                    title: page.s.useGlobalHubs
                    subtitle: page.s.useGlobalHubsDescription
                    onTap: (v) => SettingsProvider.setFlag("useGlobalHubs", v)
                }
                SettingsTile {
                    objectName: "row_show_server_name_on_hubs"
                    width: parent.width
                    focusNode: page.node("show_server_name_on_hubs")
                    glyph: 0xE875
                    isSwitch: true
                    checked: SettingsProvider.showServerNameOnHubs
                    title: page.s.showServerNameOnHubs
                    subtitle: page.s.showServerNameOnHubsDescription
                    onTap: (v) => SettingsProvider.setFlag("showServerNameOnHubs", v)
                }
                SettingsTile {
                    objectName: "row_always_keep_sidebar_open"
                    width: parent.width
                    visible: state.showSidebarRow
                    focusNode: page.node("always_keep_sidebar_open")
                    glyph: 0xE9BD
                    isSwitch: true
                    checked: SettingsProvider.alwaysKeepSidebarOpen
                    title: page.s.alwaysKeepSidebarOpen
                    subtitle: page.s.alwaysKeepSidebarOpenDescription
                    onTap: (v) => SettingsProvider.setFlag("alwaysKeepSidebarOpen", v)
                }
                SettingsTile {
                    objectName: "row_show_unwatched_count"
                    width: parent.width
                    focusNode: page.node("show_unwatched_count")
                    glyph: 0xE400
                    isSwitch: true
                    checked: SettingsProvider.showUnwatchedCount
                    title: page.s.showUnwatchedCount
                    subtitle: page.s.showUnwatchedCountDescription
                    onTap: (v) => SettingsProvider.setFlag("showUnwatchedCount", v)
                }
                SettingsTile {
                    objectName: "row_hide_spoilers"
                    width: parent.width
                    focusNode: page.node("hide_spoilers")
                    glyph: 0xE8F5
                    isSwitch: true
                    checked: SettingsProvider.hideSpoilers
                    title: page.s.hideSpoilers
                    subtitle: page.s.hideSpoilersDescription
                    onTap: (v) => SettingsProvider.setFlag("hideSpoilers", v)
                }
            }

            SettingsCard {
                objectName: "card_video_playback"
                width: body.width
                heading: page.s.videoPlayback
                SettingsTile {
                    objectName: "row_hardware_decoding"
                    width: parent.width
                    focusNode: page.node("hardware_decoding")
                    glyph: 0xE322
                    isSwitch: true
                    checked: page.values.enable_hardware_decoding
                    title: page.s.hardwareDecoding
                    subtitle: page.s.hardwareDecodingDescription
                    onTap: (v) => state.setSwitch("enable_hardware_decoding", v)
                }
                SettingsTile {
                    objectName: "row_buffer_size"
                    width: parent.width
                    focusNode: page.node("buffer_size")
                    glyph: 0xE1DB
                    title: page.s.bufferSize
                    subtitle: page.s.bufferSizeMB({size: page.values.buffer_size})
                    onTap: () => state.activateRow("buffer_size")
                }
                SettingsTile {
                    objectName: "row_subtitle_styling"
                    width: parent.width
                    focusNode: page.node("subtitle_styling")
                    glyph: 0xE048
                    title: page.s.subtitleStyling
                    subtitle: page.s.subtitleStylingDescription
                    onTap: () => state.activateRow("subtitle_styling")
                }
                SettingsTile {
                    objectName: "row_mpv_config"
                    width: parent.width
                    focusNode: page.node("mpv_config")
                    glyph: 0xE429
                    title: Translations.t.mpvConfig.title
                    subtitle: Translations.t.mpvConfig.description
                    onTap: () => state.activateRow("mpv_config")
                }
                SettingsTile {
                    objectName: "row_small_skip_duration"
                    width: parent.width
                    focusNode: page.node("small_skip_duration")
                    glyph: 0xE056
                    title: page.s.smallSkipDuration
                    subtitle: page.s.secondsUnit({seconds: page.values.seek_time_small})
                    onTap: () => state.activateRow("small_skip_duration")
                }
                SettingsTile {
                    objectName: "row_large_skip_duration"
                    width: parent.width
                    focusNode: page.node("large_skip_duration")
                    glyph: 0xE057
                    title: page.s.largeSkipDuration
                    subtitle: page.s.secondsUnit({seconds: page.values.seek_time_large})
                    onTap: () => state.activateRow("large_skip_duration")
                }
                SettingsTile {
                    objectName: "row_default_sleep_timer"
                    width: parent.width
                    focusNode: page.node("default_sleep_timer")
                    glyph: 0xEF44
                    title: page.s.defaultSleepTimer
                    subtitle: page.s.minutesUnit({minutes: page.values.sleep_timer_duration})
                    onTap: () => state.activateRow("default_sleep_timer")
                }
                SettingsTile {
                    objectName: "row_max_volume"
                    width: parent.width
                    focusNode: page.node("max_volume")
                    glyph: 0xE050
                    title: page.s.maxVolume
                    subtitle: page.s.maxVolumePercent({percent: page.values.max_volume})
                    onTap: () => state.activateRow("max_volume")
                }
                SettingsTile {
                    objectName: "row_discord_rich_presence"
                    width: parent.width
                    focusNode: page.node("discord_rich_presence")
                    glyph: 0xEA28
                    isSwitch: true
                    checked: page.values.enable_discord_rpc
                    title: page.s.discordRichPresence
                    subtitle: page.s.discordRichPresenceDescription
                    onTap: (v) => state.setSwitch("enable_discord_rpc", v)
                }
                SettingsTile {
                    objectName: "row_remember_track_selections"
                    width: parent.width
                    focusNode: page.node("remember_track_selections")
                    glyph: 0xE065
                    isSwitch: true
                    checked: page.values.remember_track_selections
                    title: page.s.rememberTrackSelections
                    subtitle: page.s.rememberTrackSelectionsDescription
                    onTap: (v) => state.setSwitch("remember_track_selections", v)
                }
                SettingsTile {
                    objectName: "row_click_video_toggles_playback"
                    width: parent.width
                    visible: state.showClickVideoRow
                    focusNode: page.node("click_video_toggles_playback")
                    glyph: 0xE323
                    isSwitch: true
                    checked: page.values.click_video_toggles_playback
                    title: page.s.clickVideoTogglesPlayback
                    subtitle: page.s.clickVideoTogglesPlaybackDescription
                    onTap: (v) => state.setSwitch("click_video_toggles_playback", v)
                }
                Item {
                    width: parent.width
                    height: autoSkipHeading.implicitHeight + 28
                    Rectangle {
                        x: 16
                        y: 8
                        width: parent.width - 32
                        height: 1
                        color: MonoTokens.border
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: autoSkipHeading
                        x: 16
                        y: 20
                        text: page.s.autoSkip
                        color: Theme.colorScheme.primary
                        font.pixelSize: Theme.textTheme.titleSmall.pixelSize
                        font.weight: Font.DemiBold
                    }
                }
                SettingsTile {
                    objectName: "row_auto_skip_intro"
                    width: parent.width
                    focusNode: page.node("auto_skip_intro")
                    glyph: 0xE044
                    isSwitch: true
                    checked: page.values.auto_skip_intro
                    title: page.s.autoSkipIntro
                    subtitle: page.s.autoSkipIntroDescription
                    onTap: (v) => state.setSwitch("auto_skip_intro", v)
                }
                SettingsTile {
                    objectName: "row_auto_skip_credits"
                    width: parent.width
                    focusNode: page.node("auto_skip_credits")
                    glyph: 0xE5DD
                    isSwitch: true
                    checked: page.values.auto_skip_credits
                    title: page.s.autoSkipCredits
                    subtitle: page.s.autoSkipCreditsDescription
                    onTap: (v) => state.setSwitch("auto_skip_credits", v)
                }
                SettingsTile {
                    objectName: "row_auto_skip_delay"
                    width: parent.width
                    focusNode: page.node("auto_skip_delay")
                    glyph: 0xE425
                    title: page.s.autoSkipDelay
                    subtitle: page.s.autoSkipDelayDescription({seconds: page.values.auto_skip_delay})
                    onTap: () => state.activateRow("auto_skip_delay")
                }
            }

            SettingsCard {
                objectName: "card_downloads"
                width: body.width
                heading: page.s.downloads
                SettingsTile {
                    objectName: "row_download_location"
                    width: parent.width
                    focusNode: page.node("download_location")
                    glyph: 0xE2C7
                    title: state.hasCustomDownloadPath ? page.s.downloadLocationCustom : page.s.downloadLocationDefault
                    subtitle: state.downloadPathDisplay
                    onTap: () => state.activateRow("download_location")
                }
                SettingsTile {
                    objectName: "row_download_on_wifi_only"
                    width: parent.width
                    focusNode: page.node("download_on_wifi_only")
                    glyph: 0xE63E
                    isSwitch: true
                    checked: page.values.download_on_wifi_only
                    title: page.s.downloadOnWifiOnly
                    subtitle: page.s.downloadOnWifiOnlyDescription
                    onTap: (v) => state.setSwitch("download_on_wifi_only", v)
                }
            }

            SettingsCard {
                objectName: "card_keyboard_shortcuts"
                width: body.width
                heading: state.hasKeyboardShortcuts ? page.s.keyboardShortcuts : ""
                SettingsTile {
                    objectName: "row_video_player_controls"
                    width: parent.width
                    visible: state.hasKeyboardShortcuts
                    focusNode: page.node("video_player_controls")
                    glyph: 0xE312
                    title: page.s.videoPlayerControls
                    subtitle: page.s.keyboardShortcutsDescription
                    onTap: () => state.activateRow("video_player_controls")
                }
                SettingsTile {
                    objectName: "row_video_player_navigation"
                    width: parent.width
                    visible: state.hasKeyboardShortcuts
                    focusNode: page.node("video_player_navigation")
                    glyph: 0xE89F
                    isSwitch: true
                    checked: page.values.video_player_navigation_enabled
                    title: page.s.videoPlayerNavigation
                    subtitle: page.s.videoPlayerNavigationDescription
                    onTap: (v) => state.setSwitch("video_player_navigation_enabled", v)
                }
            }

            SettingsCard {
                objectName: "card_advanced"
                width: body.width
                heading: page.s.advanced
                SettingsTile {
                    objectName: "row_debug_logging"
                    width: parent.width
                    focusNode: page.node("debug_logging")
                    glyph: 0xE868
                    isSwitch: true
                    checked: page.values.enable_debug_logging
                    title: page.s.debugLogging
                    subtitle: page.s.debugLoggingDescription
                    onTap: (v) => state.setSwitch("enable_debug_logging", v)
                }
                SettingsTile {
                    objectName: "row_view_logs"
                    width: parent.width
                    focusNode: page.node("view_logs")
                    glyph: 0xEF42
                    title: page.s.viewLogs
                    subtitle: page.s.viewLogsDescription
                    onTap: () => state.activateRow("view_logs")
                }
                SettingsTile {
                    objectName: "row_clear_cache"
                    width: parent.width
                    focusNode: page.node("clear_cache")
                    glyph: 0xF0FF
                    title: page.s.clearCache
                    subtitle: page.s.clearCacheDescription
                    onTap: () => state.activateRow("clear_cache")
                }
                SettingsTile {
                    objectName: "row_reset_settings"
                    width: parent.width
                    focusNode: page.node("reset_settings")
                    glyph: 0xE8B3
                    title: page.s.resetSettings
                    subtitle: page.s.resetSettingsDescription
                    onTap: () => state.activateRow("reset_settings")
                }
            }

            SettingsCard {
                objectName: "card_about"
                width: body.width
                SettingsTile {
                    objectName: "row_about"
                    width: parent.width
                    focusNode: page.node("about")
                    glyph: 0xE88E
                    title: page.s.about
                    subtitle: page.s.aboutDescription
                    onTap: () => state.activateRow("about")
                }
            }
        }
    }

    // A focused row scrolls into view.
    Connections {
        target: page.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() {
            const item = page.Window.activeFocusItem
            let inside = item
            while (inside && inside !== page)
                inside = inside.parent
            if (item && inside && item.objectName.startsWith("row_"))
                flick.ensureVisible(item)
        }
    }
}
