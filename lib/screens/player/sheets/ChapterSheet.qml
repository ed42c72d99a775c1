import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The chapter sheet: every chapter with its thumbnail and start time, the playing one marked
// in blue; a spinner while the chapters load. Choosing a chapter seeks there and closes.
PlayerSheet {
    id: sheet

    property alias player: chapterModel.player
    property alias chapters: chapterModel.chapters
    property alias chaptersLoaded: chapterModel.chaptersLoaded
    property alias serverId: chapterModel.serverId

    initialFocusNode: firstRow

    FocusNode { id: firstRow; debugLabel: "ChapterSheetInitialFocus" }
    FocusNode { id: closeNode }

    ChapterSheetModel {
        id: chapterModel
        onCloseRequested: sheet.close()
    }

    BaseVideoControlSheet {
        width: sheet.width
        height: sheet.height
        sheet: sheet
        closeFocusNode: closeNode
        title: "Chapters"
        icon: 0xE04A

        BusyIndicator {
            anchors.centerIn: parent
            visible: !chapterModel.chaptersLoaded
            running: visible
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: chapterModel.chaptersLoaded && chapterModel.rows.length === 0
            text: "No chapters available"
            color: MonoTokens.textMuted
        }
        ListView {
            id: list
            objectName: "chapterList"
            visible: chapterModel.chaptersLoaded
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            // By count, so a new current chapter updates the rows in place and the focused
            // row keeps the focus.
            model: chapterModel.rows.length
            delegate: PlayerSheetTile {
                required property int index
                readonly property var modelData: chapterModel.rows[index]
                    || ({ label: "", startText: "", thumb: "", localThumb: "", current: false })
                objectName: "chapter_" + index
                width: list.width
                height: 56
                focusNode: index === 0 ? firstRow : null
                title: modelData.label
                subtitle: modelData.startText
                selected: modelData.current
                leading: modelData.thumb.length > 0 ? thumbView : null
                onTap: function() { chapterModel.choose(index) }

                Component {
                    id: thumbView
                    Item {
                        width: 60
                        height: 34
                        PlexOptimizedImage {
                            anchors.fill: parent
                            serverId: sheet.serverId
                            imagePath: modelData.thumb
                            localFilePath: modelData.localThumb
                            imageType: "thumb"
                            cornerRadius: 4
                            cornerColor: "#212121"
                            fallbackIcon: 0xE04A
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: modelData.current
                            radius: 4
                            color: "transparent"
                            border.width: 2
                            border.color: sheet.blue
                        }
                    }
                }
            }
        }
    }
}
