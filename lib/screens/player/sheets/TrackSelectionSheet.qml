import QtQuick
import Orbel

// The audio or subtitle sheet: the player's tracks of that kind, the selected one marked, an
// "Off" row above the subtitles; the first row takes the initial focus. A row selects its
// track without waiting, reports it through onTrackChanged and closes the sheet.
PlayerSheet {
    id: sheet

    property alias player: trackModel.player
    // "audio" or "subtitle".
    property alias kind: trackModel.kind
    property var onTrackChanged: null

    initialFocusNode: firstRow

    FocusNode { id: firstRow; debugLabel: "TrackSelectionInitialFocus" }
    FocusNode { id: closeNode }

    TrackSelectionSheetModel {
        id: trackModel
        onTrackChosen: (track) => { if (typeof sheet.onTrackChanged === "function") sheet.onTrackChanged(track) }
        onCloseRequested: sheet.close()
    }

    BaseVideoControlSheet {
        width: sheet.width
        height: sheet.height
        title: trackModel.title
        icon: trackModel.icon
        sheet: sheet
        closeFocusNode: closeNode

        Text {
            textFormat: Text.PlainText
            objectName: "emptyState"
            visible: trackModel.empty
            anchors.centerIn: parent
            text: trackModel.emptyMessage
            color: sheet.mutedColor
            font.pixelSize: 15
        }

        ListView {
            id: list
            objectName: "trackList"
            visible: !trackModel.empty
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            // By count, so a new selection or track list of the same length updates the rows in
            // place and the focused row keeps the focus.
            model: trackModel.rows.length
            delegate: PlayerSheetTile {
                required property int index
                readonly property var modelData: trackModel.rows[index] || ({ label: "", selected: false })
                objectName: "trackRow_" + index
                width: list.width
                title: modelData.label
                selected: modelData.selected
                focusNode: index === 0 ? firstRow : null
                onTap: function() { trackModel.choose(index) }
            }
        }
    }
}
