import QtQuick
import Orbel

// The media-version sheet: one row per version, the playing one marked; choosing a row
// closes the sheet, then reports the index (the playing one changes nothing there).
PlayerSheet {
    id: sheet

    // The versions' display labels, in order.
    property var versions: []
    property int selectedIndex: 0
    property var onSelect: null

    initialFocusNode: firstRow

    FocusNode { id: firstRow; debugLabel: "VersionSheetInitialFocus" }
    FocusNode { id: closeNode }

    BaseVideoControlSheet {
        width: sheet.width
        height: sheet.height
        sheet: sheet
        closeFocusNode: closeNode
        title: "Video Version"
        icon: 0xEB87

        ListView {
            id: list
            objectName: "versionList"
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            model: sheet.versions
            delegate: PlayerSheetTile {
                required property var modelData
                required property int index
                objectName: "version_" + index
                width: list.width
                focusNode: index === 0 ? firstRow : null
                title: modelData
                selected: index === sheet.selectedIndex
                onTap: function() {
                    sheet.close()
                    if (typeof sheet.onSelect === "function") sheet.onSelect(index)
                }
            }
        }
    }
}
