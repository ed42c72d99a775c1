import QtQuick
import Orbel

// The row of secondary player buttons (settings, audio, subtitles, chapters, versions, fit,
// rotation lock, always on top, full screen) and the sheets they open. Buttons follow the
// player's tracks; with focus nodes the arrows walk the row (left of the first goes to the
// volume control). openSheet(name) opens "settings", "audio", "subtitles", "chapters" or
// "versions" for hotkeys.
Row {
    id: controls

    property Player player: null
    property var chapters: []
    property bool chaptersLoaded: true
    // Display labels of the item's media versions.
    property var availableVersions: []
    property int selectedMediaIndex: 0
    property alias boxFitMode: buttonsModel.boxFitMode
    property alias audioSyncOffset: buttonsModel.audioSyncOffset
    property alias subtitleSyncOffset: buttonsModel.subtitleSyncOffset
    property alias isRotationLocked: buttonsModel.isRotationLocked
    property alias isFullscreen: buttonsModel.isFullscreen
    property alias isAlwaysOnTop: buttonsModel.isAlwaysOnTop
    property alias shaderService: buttonsModel.shaderService
    property var onCycleBoxFitMode: null
    property var onToggleRotationLock: null
    property var onToggleFullscreen: null
    property var onToggleAlwaysOnTop: null
    property var onSwitchVersion: null
    property var onAudioTrackChanged: null
    property var onSubtitleTrackChanged: null
    property var onSettingsClosed: null
    property var onSheetOpened: null
    property var onSheetClosed: null
    property string serverId: ""
    property var onShaderChanged: null
    property bool ambientLightingEnabled: false
    property var onToggleAmbientLighting: null
    property bool canControl: true
    // One node per button position, or none (touch layouts).
    property var focusNodes: null
    property var onFocusChange: null
    property var navigateToVolume: null

    spacing: 0

    TrackChapterControlsModel {
        id: buttonsModel
        player: controls.player
        chapterCount: controls.chapters ? controls.chapters.length : 0
        versionCount: controls.availableVersions ? controls.availableVersions.length : 0
        hasFitControl: typeof controls.onCycleBoxFitMode === "function"
        hasAlwaysOnTopControl: typeof controls.onToggleAlwaysOnTop === "function"
    }

    function sheetOpened() { if (typeof onSheetOpened === "function") onSheetOpened() }
    function sheetClosed() { if (typeof onSheetClosed === "function") onSheetClosed() }

    function openSheet(name) {
        switch (name) {
        case "settings":
            settingsSheet.open()
            break
        case "audio":
        case "subtitles":
            trackSheet.kind = name === "audio" ? "audio" : "subtitle"
            trackSheet.open()
            break
        case "chapters":
            chapterSheet.open()
            break
        case "versions":
            versionSheet.open()
            break
        }
    }

    function press(kind) {
        switch (kind) {
        case "fit": if (typeof onCycleBoxFitMode === "function") onCycleBoxFitMode(); break
        case "rotation": if (typeof onToggleRotationLock === "function") onToggleRotationLock(); break
        case "alwaysOnTop": if (typeof onToggleAlwaysOnTop === "function") onToggleAlwaysOnTop(); break
        case "fullscreen": if (typeof onToggleFullscreen === "function") onToggleFullscreen(); break
        default: openSheet(kind)
        }
    }

    Repeater {
        id: repeater
        model: buttonsModel.buttons
        VideoControlButton {
            required property var modelData
            required property int index
            objectName: "trackControl_" + modelData.kind
            icon: modelData.icon
            tooltip: modelData.tooltip
            semanticLabel: modelData.label
            isActive: modelData.active
            focusNode: controls.focusNodes && index < controls.focusNodes.length ? controls.focusNodes[index] : null
            onFocusChange: controls.onFocusChange
            onPressed: function() { controls.press(modelData.kind) }
            keyHandler: !controls.focusNodes ? null : function(event, released) {
                if (released)
                    return false
                const target = buttonsModel.keyTarget(event.key, index, repeater.count,
                                                      typeof controls.navigateToVolume === "function")
                if (target === -3)
                    return false
                if (target === -2)
                    controls.navigateToVolume()
                else if (target >= 0 && target < controls.focusNodes.length)
                    controls.focusNodes[target].requestFocus()
                return true
            }
        }
    }

    VideoSettingsSheet {
        id: settingsSheet
        player: controls.player
        audioSyncOffset: controls.audioSyncOffset
        subtitleSyncOffset: controls.subtitleSyncOffset
        canControl: controls.canControl
        shaderService: controls.shaderService
        ambientLightingEnabled: controls.ambientLightingEnabled
        onShaderChanged: controls.onShaderChanged
        onToggleAmbientLighting: controls.onToggleAmbientLighting
        onSheetOpened: controls.sheetOpened()
        onSheetClosed: {
            controls.sheetClosed()
            if (typeof controls.onSettingsClosed === "function") controls.onSettingsClosed()
        }
    }
    TrackSelectionSheet {
        id: trackSheet
        player: controls.player
        onTrackChanged: function(track) {
            const callback = trackSheet.kind === "audio" ? controls.onAudioTrackChanged : controls.onSubtitleTrackChanged
            if (typeof callback === "function") callback(track)
        }
        onSheetOpened: controls.sheetOpened()
        onSheetClosed: controls.sheetClosed()
    }
    ChapterSheet {
        id: chapterSheet
        player: controls.player
        chapters: controls.chapters
        chaptersLoaded: controls.chaptersLoaded
        serverId: controls.serverId
        onSheetOpened: controls.sheetOpened()
        onSheetClosed: controls.sheetClosed()
    }
    VersionSheet {
        id: versionSheet
        versions: controls.availableVersions
        selectedIndex: controls.selectedMediaIndex
        onSelect: function(index) { if (typeof controls.onSwitchVersion === "function") controls.onSwitchVersion(index) }
        onSheetOpened: controls.sheetOpened()
        onSheetClosed: controls.sheetClosed()
    }
}
