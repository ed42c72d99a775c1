import QtQuick
import Orbel

// The track, chapter and version row as the controls overlay places it on the player screen:
// every input comes from the overlay's state (`controls`) and the screen behind it. On the
// desktop bar the buttons walk the bar's eight track-control focus nodes; on touch layouts
// they take no focus, offer the rotation lock and no always-on-top. The sheets the buttons
// open keep the controls up while they show; the settings sheet's closing reloads the
// overlay's settings.
TrackChapterControls {
    id: row

    property PlexVideoControlsState controls: null
    readonly property var screenState: controls ? controls.screen : null
    readonly property bool touch: controls ? controls.isMobile : false
    readonly property var bar: controls && !touch ? controls.desktopControls : null

    player: controls ? controls.player : null
    chapters: controls ? controls.chapterList : []
    chaptersLoaded: controls ? controls.chaptersLoaded : false
    availableVersions: screenState ? screenState.availableVersions.map(function(v) { return v.label }) : []
    selectedMediaIndex: controls ? controls.selectedMediaIndex : 0
    boxFitMode: screenState ? screenState.boxFitMode : 0
    audioSyncOffset: controls ? controls.audioSyncOffset : 0
    subtitleSyncOffset: controls ? controls.subtitleSyncOffset : 0
    isRotationLocked: controls && touch ? controls.isRotationLocked : false
    isFullscreen: controls ? controls.isFullscreen : false
    isAlwaysOnTop: controls && !touch ? controls.isAlwaysOnTop : false
    shaderService: screenState ? screenState.shaderService : null
    serverId: screenState ? screenState.serverId : ""
    ambientLightingEnabled: screenState ? screenState.ambientLightingEnabled : false
    canControl: controls ? controls.canControl : true

    onCycleBoxFitMode: function() { row.controls.cycleBoxFitModeRequested() }
    onToggleRotationLock: touch ? function() { row.controls.toggleRotationLock() } : null
    onToggleFullscreen: function() { row.controls.toggleFullscreen() }
    onToggleAlwaysOnTop: touch ? null : function() { row.controls.toggleAlwaysOnTop() }
    onSwitchVersion: function(index) { row.controls.switchMediaVersion(index) }
    onAudioTrackChanged: function(track) { if (row.screenState) row.screenState.audioTrackChosen(track.id) }
    onSubtitleTrackChanged: function(track) { if (row.screenState) row.screenState.subtitleTrackChosen(track.id) }
    onSettingsClosed: function() { row.controls.loadSeekTimes() }
    onSheetOpened: function() { row.controls.sheetOpened() }
    onSheetClosed: function() { row.controls.sheetClosed(false) }
    onShaderChanged: function() { row.controls.shaderChanged() }
    onToggleAmbientLighting: function() { row.controls.toggleAmbientLightingRequested() }

    focusNodes: bar ? bar.trackControlFocusNodes : null
    onFocusChange: bar ? function(focused) { row.bar.onFocusChange(focused) } : null
    navigateToVolume: bar ? function() { row.bar.navigateFromTrackToVolume() } : null
}
