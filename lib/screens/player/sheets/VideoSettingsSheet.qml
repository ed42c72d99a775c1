import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The playback settings sheet: a menu and seven pages in one sheet (the header's back arrow
// returns to the menu). Every row acts on the running playback and is stored at once.
PlayerSheet {
    id: sheet

    property alias player: settings.player
    // The delays in force when the sheet opens (copied at every opening).
    property int audioSyncOffset: 0
    property int subtitleSyncOffset: 0
    property alias canControl: settings.canControl
    property alias shaderService: settings.shaderService
    property alias ambientLightingEnabled: settings.ambientLightingEnabled
    property var onShaderChanged: null
    property var onToggleAmbientLighting: null
    property alias controller: settings

    initialFocusNode: settings.canControl ? speedRow : sleepRow

    FocusNode { id: speedRow; debugLabel: "VideoSettingsInitialFocus" }
    FocusNode { id: sleepRow }
    FocusNode { id: pageFirst }
    FocusNode { id: closeNode }

    VideoSettingsSheetModel {
        id: settings
        hasAmbientLightingToggle: typeof sheet.onToggleAmbientLighting === "function"
        onCloseRequested: sheet.close()
        onShaderChanged: if (typeof sheet.onShaderChanged === "function") sheet.onShaderChanged()
        onViewChanged: {
            sheet.initialFocusNode = settings.currentView === "menu" ? (settings.canControl ? speedRow : sleepRow) : pageFirst
            sheet.requestInitialFocus()
        }
    }
    onAboutToShow: {
        settings.audioSyncOffset = sheet.audioSyncOffset
        settings.subtitleSyncOffset = sheet.subtitleSyncOffset
        settings.markOpened()
    }
    onClosed: settings.markClosed()

    BaseVideoControlSheet {
        width: sheet.width
        height: sheet.height
        sheet: sheet
        closeFocusNode: closeNode
        title: settings.title
        icon: settings.icon
        iconColor: settings.headerHighlighted ? sheet.amber : sheet.textColor
        onBack: settings.currentView === "menu" ? null : function() { settings.navigateBack() }

        Loader {
            anchors.fill: parent
            sourceComponent: ({
                menu: menuPage, speed: speedPage, sleep: sleepPage, audioSync: audioSyncPage,
                subtitleSync: subtitleSyncPage, subtitlePosition: subtitlePositionPage,
                audioDevice: audioDevicePage, shader: shaderPage
            })[settings.currentView]
        }
    }

    Component {
        id: menuPage
        Flickable {
            objectName: "settingsMenu"
            contentHeight: menu.implicitHeight
            clip: true
            Column {
                id: menu
                width: parent.width
                PlayerSheetTile {
                    objectName: "speedRow"
                    visible: settings.showSpeedRow
                    focusNode: speedRow
                    leadingIcon: 0xE9E4
                    title: "Playback Speed"
                    value: settings.speedText
                    chevron: true
                    onTap: function() { settings.navigateTo("speed") }
                }
                PlayerSheetTile {
                    objectName: "sleepRow"
                    focusNode: sleepRow
                    leadingIcon: 0xF159
                    title: "Sleep Timer"
                    value: settings.sleepText
                    highlighted: settings.sleepActive
                    chevron: true
                    onTap: function() { settings.navigateTo("sleep") }
                }
                PlayerSheetTile {
                    objectName: "audioSyncRow"
                    leadingIcon: 0xE627
                    title: "Audio Sync"
                    value: settings.audioSyncText
                    highlighted: settings.audioSyncOffset !== 0
                    chevron: true
                    onTap: function() { settings.navigateTo("audioSync") }
                }
                PlayerSheetTile {
                    objectName: "subtitleSyncRow"
                    leadingIcon: 0xE048
                    title: "Subtitle Sync"
                    value: settings.subtitleSyncText
                    highlighted: settings.subtitleSyncOffset !== 0
                    chevron: true
                    onTap: function() { settings.navigateTo("subtitleSync") }
                }
                PlayerSheetTile {
                    objectName: "subtitlePositionRow"
                    leadingIcon: 0xE258
                    title: "Subtitle Position"
                    value: settings.subtitlePositionText
                    highlighted: settings.subtitlePosition !== 100
                    chevron: true
                    onTap: function() { settings.navigateTo("subtitlePosition") }
                }
                PlayerSheetTile {
                    objectName: "hdrRow"
                    leadingIcon: 0xE3F1
                    title: "HDR"
                    highlighted: settings.enableHDR
                    showSwitch: true
                    switchOn: settings.enableHDR
                    onTap: function() { settings.toggleHDR() }
                }
                PlayerSheetTile {
                    objectName: "autoPlayRow"
                    leadingIcon: 0xE044
                    title: Translations.t.videoControls.autoPlayNext
                    highlighted: settings.autoPlayNextEpisode
                    showSwitch: true
                    switchOn: settings.autoPlayNextEpisode
                    onTap: function() { settings.toggleAutoPlayNextEpisode() }
                }
                PlayerSheetTile {
                    objectName: "audioOutputRow"
                    visible: settings.showAudioOutputRow
                    leadingIcon: 0xE32D
                    title: "Audio Output"
                    value: settings.audioDeviceText
                    allowValueOverflow: true
                    chevron: true
                    onTap: function() { settings.navigateTo("audioDevice") }
                }
                PlayerSheetTile {
                    objectName: "shaderRow"
                    visible: settings.showShaderRow
                    leadingIcon: 0xE663
                    title: Translations.t.shaders.title
                    value: settings.shaderName
                    highlighted: settings.shaderActive
                    chevron: true
                    onTap: function() { settings.navigateTo("shader") }
                }
                PlayerSheetTile {
                    objectName: "ambientLightingRow"
                    visible: settings.hasAmbientLightingToggle
                    leadingIcon: 0xE3A5
                    outlinedIcon: true
                    title: Translations.t.videoControls.ambientLighting
                    highlighted: settings.ambientLightingEnabled
                    showSwitch: true
                    switchOn: settings.ambientLightingEnabled
                    onTap: function() {
                        sheet.onToggleAmbientLighting()
                        sheet.close()
                    }
                }
                PlayerSheetTile {
                    objectName: "normalizationRow"
                    leadingIcon: 0xE1B8
                    title: Translations.t.videoSettings.audioNormalization
                    highlighted: settings.audioNormalization
                    showSwitch: true
                    switchOn: settings.audioNormalization
                    onTap: function() { settings.toggleAudioNormalization() }
                }
                PlayerSheetTile {
                    objectName: "performanceOverlayRow"
                    leadingIcon: 0xEF3E
                    title: "Performance Overlay"
                    highlighted: settings.showPerformanceOverlay
                    showSwitch: true
                    switchOn: settings.showPerformanceOverlay
                    onTap: function() { settings.togglePerformanceOverlay() }
                }
            }
        }
    }

    Component {
        id: speedPage
        ListView {
            id: speeds
            objectName: "speedList"
            clip: true
            model: settings.speedOptions
            delegate: PlayerSheetTile {
                required property var modelData
                required property int index
                objectName: "speed_" + modelData.label
                width: speeds.width
                focusNode: index === 0 ? pageFirst : null
                title: modelData.label
                selected: modelData.selected
                onTap: function() { settings.chooseSpeed(modelData.value) }
            }
        }
    }

    Component {
        id: sleepPage
        SleepTimerContent {
            player: settings.player
            firstFocus: pageFirst
            onCancel: function() { sheet.close() }
        }
    }

    Component {
        id: audioSyncPage
        SyncOffsetControl {
            player: settings.player
            propertyName: "audio-delay"
            initialOffset: settings.audioSyncOffset
            label: Translations.t.videoControls.audioLabel
            firstFocus: pageFirst
            onOffsetChanged: function(offset) { settings.storeAudioSyncOffset(offset) }
        }
    }

    Component {
        id: subtitleSyncPage
        SyncOffsetControl {
            player: settings.player
            propertyName: "sub-delay"
            initialOffset: settings.subtitleSyncOffset
            label: Translations.t.videoControls.subtitlesLabel
            firstFocus: pageFirst
            onOffsetChanged: function(offset) { settings.storeSubtitleSyncOffset(offset) }
        }
    }

    Component {
        id: subtitlePositionPage
        Item {
            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 16
                Item {
                    width: parent.width
                    height: current.implicitHeight
                    Text { textFormat: Text.PlainText; anchors.left: parent.left; text: "Top"; color: sheet.mutedColor }
                    Text {
                        textFormat: Text.PlainText
                        id: current
                        objectName: "subtitlePositionValue"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: settings.subtitlePositionText
                        color: sheet.textColor
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Text { textFormat: Text.PlainText; anchors.right: parent.right; text: "Bottom"; color: sheet.mutedColor }
                }
                Slider {
                    id: position
                    objectName: "subtitlePositionSlider"
                    width: parent.width
                    from: 0
                    to: 100
                    stepSize: 5
                    snapMode: Slider.SnapAlways
                    value: settings.subtitlePosition
                    onMoved: settings.setSubtitlePositionValue(value)
                    Component.onCompleted: pageFirst.item = position
                }
                PlayerSheetButton {
                    objectName: "resetToBottom"
                    kind: "text"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Reset to Bottom"
                    onClicked: settings.resetSubtitlePosition()
                }
            }
        }
    }

    Component {
        id: audioDevicePage
        ListView {
            id: groups
            objectName: "audioDevices"
            clip: true
            model: settings.audioDeviceGroups
            delegate: Column {
                required property var modelData
                required property int index
                readonly property int groupIndex: index
                width: groups.width
                Text {
                    textFormat: Text.PlainText
                    visible: modelData.heading.length > 0
                    leftPadding: 16
                    topPadding: 8
                    bottomPadding: 4
                    text: modelData.heading
                    color: sheet.mutedColor
                    font.pixelSize: 12
                    font.weight: 600
                    font.letterSpacing: 0.5
                }
                Repeater {
                    model: modelData.devices
                    PlayerSheetTile {
                        required property var modelData
                        required property int index
                        objectName: "device_" + modelData.name
                        width: groups.width
                        focusNode: groupIndex === 0 && index === 0 ? pageFirst : null
                        title: modelData.label
                        selected: modelData.selected
                        onTap: function() { settings.chooseAudioDevice(modelData.name) }
                    }
                }
            }
        }
    }

    Component {
        id: shaderPage
        ListView {
            id: presets
            objectName: "shaderPresets"
            clip: true
            model: settings.shaderPresets
            delegate: PlayerSheetTile {
                required property var modelData
                required property int index
                objectName: "shader_" + modelData.id
                width: presets.width
                focusNode: index === 0 ? pageFirst : null
                title: modelData.name
                subtitle: modelData.subtitle
                selected: modelData.selected
                selectedColor: sheet.amber
                onTap: function() { settings.chooseShader(modelData.id) }
            }
        }
    }
}
