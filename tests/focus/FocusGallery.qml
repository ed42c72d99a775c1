import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A test fixture: the focusable building blocks side by side (a chip bar, a grid of cards,
// list tiles and a button that opens a bottom sheet), steered by keys alone.
FocusScope {
    id: gallery

    property int selectedTab: 0
    property var log: []
    property int backs: 0
    property int longPresses: 0

    function note(text) { log = log.concat([text]) }

    readonly property var chipNodes: [chip0, chip1, chip2, chip3]
    FocusNode { id: chip0 }
    FocusNode { id: chip1 }
    FocusNode { id: chip2 }
    FocusNode { id: chip3 }
    FocusNode { id: firstCard }
    FocusNode { id: firstTile }
    FocusNode { id: sheetFirst }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Keys.onPressed: (event) => {
        if (!FocusUtils.moveFocus(event))
            BackKeys.handleBackKeyAction(event, false, function() { gallery.backs++ })
    }
    Keys.onReleased: (event) => BackKeys.handleBackKeyAction(event, true, function() { gallery.backs++ })

    Flickable {
        id: page
        objectName: "galleryFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 48
        clip: true

        Column {
            id: column
            x: 32
            y: 24
            width: page.width - 64
            spacing: 20

            Text {
                text: "Focus gallery"
                color: MonoTokens.text
                font.pixelSize: Theme.textTheme.headlineSmall.pixelSize
                font.weight: Font.Bold
            }

            Row {
                spacing: 8
                Repeater {
                    model: ["Recommended", "Library", "Collections", "Playlists"]
                    delegate: FocusableTabChip {
                        required property int index
                        required property string modelData
                        objectName: "chip" + index
                        label: modelData
                        selected: gallery.selectedTab === index
                        focusNode: gallery.chipNodes[index]
                        onSelect: function() { gallery.selectedTab = index; gallery.note("tab " + index) }
                        onNavigateLeft: function() { if (index > 0) gallery.chipNodes[index - 1].requestFocus() }
                        onNavigateRight: index < 3 ? function() { gallery.chipNodes[index + 1].requestFocus() } : null
                        onNavigateDown: function() { firstCard.requestFocus() }
                        onBack: function() { gallery.backs++ }
                    }
                }
                FocusableFilterChip {
                    objectName: "sortChip"
                    icon: 0xE164
                    label: "Sort"
                    onPressed: function() { gallery.note("sort") }
                    onNavigateLeft: function() { chip3.requestFocus() }
                    onNavigateDown: function() { firstCard.requestFocus() }
                    onBack: function() { gallery.backs++ }
                }
            }

            Grid {
                id: cards
                columns: 4
                spacing: 20
                Repeater {
                    model: 7
                    delegate: FocusableWrapper {
                        required property int index
                        objectName: "card" + index
                        width: 180
                        height: 120
                        focusNode: index === 0 ? firstCard : null
                        borderRadius: 8
                        enableLongPress: true
                        useComfortableZone: true
                        semanticLabel: "Card " + (index + 1)
                        onSelect: function() { gallery.note("card " + index) }
                        onLongPress: function() { gallery.longPresses++; gallery.note("hold " + index) }
                        onNavigateUp: index < 4 ? function() { gallery.chipNodes[gallery.selectedTab].requestFocus() } : null
                        onBack: function() { gallery.backs++ }

                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: Theme.colorScheme.surfaceContainerHighest
                            Text {
                                anchors.left: parent.left
                                anchors.bottom: parent.bottom
                                anchors.margins: 12
                                text: "Card " + (index + 1)
                                color: MonoTokens.text
                                font.pixelSize: Theme.textTheme.titleMedium.pixelSize
                            }
                        }
                    }
                }
            }

            Column {
                width: 420
                spacing: 4
                FocusableListTile {
                    objectName: "tile0"
                    width: parent.width
                    focusNode: firstTile
                    title: "Play from the start"
                    subtitle: "Ignores the resume position"
                    leading: Component { AppIcon { icon: 0xE037; size: 24; color: MonoTokens.text } }
                    onTap: function() { gallery.note("tile 0") }
                }
                FocusableSwitchListTile {
                    id: switchTile
                    objectName: "tile1"
                    width: parent.width
                    title: "Show subtitles"
                    value: false
                    onChanged: function(v) { switchTile.value = v; gallery.note("switch " + v) }
                }
            }

            FocusableButton {
                id: opener
                objectName: "openSheet"
                width: 200
                height: 48
                onPressed: function() { sheet.open() }
                FilledButton {
                    anchors.fill: parent
                    text: "Open sheet"
                    iconGlyph: 0xE429
                    focusPolicy: Qt.NoFocus
                    onClicked: sheet.open()
                }
            }
        }
    }

    FocusableBottomSheet {
        id: sheet
        objectName: "sheet"
        initialFocusNode: sheetFirst
        property string quality: "original"
        onClosed: BackKeys.suppressAfterClose()

        Column {
            width: sheet.width
            BottomSheetHeader {
                width: parent.width
                title: "Quality"
                icon: 0xE429
                showBorder: true
                sheet: sheet
            }
            Repeater {
                model: ["original", "1080p", "720p"]
                delegate: FocusableRadioListTile {
                    required property int index
                    required property string modelData
                    objectName: "quality" + index
                    width: sheet.width
                    title: modelData
                    value: modelData
                    groupValue: sheet.quality
                    focusNode: index === 0 ? sheetFirst : null
                    onChanged: function(v) { sheet.quality = v; gallery.note("quality " + v) }
                }
            }
            Item { width: 1; height: 16 }
        }
    }
}
