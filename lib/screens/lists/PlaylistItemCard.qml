import QtQuick
import QtQuick.Controls.Basic
import Orbel

// One row of a regular playlist: drag handle, poster, title and subtitle with the resume bar,
// duration and the remove button. It keeps no state: the page tells it where the key cursor
// is (the row, its handle or its remove button) and whether it is the item being moved.
Item {
    id: row

    property int index: 0
    property string title: ""
    property string subtitle: ""
    property string durationText: ""
    property string posterPath: ""
    property string serverId: ""
    property real progress: -1
    property bool canReorder: true
    property bool isFocused: false
    property int focusedColumn: -1
    property bool isMoving: false
    signal tapped()
    signal removeClicked()
    signal menuRequested()
    // A pointer press on the handle: drag with the pointer (y in the row) from here.
    signal dragStarted(real y)
    signal dragMoved(real y)
    signal dragEnded()

    readonly property color primary: Theme.colorScheme.primary
    readonly property color primaryContainer: Theme.colorScheme.primaryContainer.a > 0 ? Theme.colorScheme.primaryContainer : primary
    readonly property color surfaceHighest: Theme.colorScheme.surfaceContainerHighest.a > 0
                                            ? Theme.colorScheme.surfaceContainerHighest : Theme.colorScheme.surface

    height: 114

    Rectangle {
        id: card
        objectName: "rowCard"
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 12
        color: row.isMoving ? row.primaryContainer
             : row.isFocused && row.focusedColumn === 0 ? row.surfaceHighest : Theme.colorScheme.surfaceContainerLow
        border.width: !row.isMoving && row.isFocused && row.focusedColumn === 0 ? 2.5 : 0
        border.color: row.primary

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => mouse.button === Qt.RightButton ? row.menuRequested() : row.tapped()
            onPressAndHold: row.menuRequested()
        }

        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 16
            spacing: 0

            Item {
                id: handleArea
                objectName: "dragHandle"
                visible: row.canReorder
                width: visible ? handleBox.width + 4 : 0
                height: 90
                Rectangle {
                    id: handleBox
                    anchors.verticalCenter: parent.verticalCenter
                    width: handleIcon.width + 8
                    height: handleIcon.height + 16
                    radius: 8
                    color: row.isFocused && row.focusedColumn === 1 ? row.primaryContainer : "transparent"
                    AppIcon {
                        id: handleIcon
                        x: 2; y: 8
                        icon: row.isMoving ? 0xE8D5 : 0xE945
                        size: 24
                        color: row.isMoving || (row.isFocused && row.focusedColumn === 1) ? row.primary : "grey"
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.SizeVerCursor
                    preventStealing: true
                    onPressed: (mouse) => row.dragStarted(mapToItem(row, mouse.x, mouse.y).y)
                    onPositionChanged: (mouse) => row.dragMoved(mapToItem(row, mouse.x, mouse.y).y)
                    onReleased: row.dragEnded()
                    onCanceled: row.dragEnded()
                }
            }

            Rectangle {
                width: 60; height: 90; radius: 6
                color: "#1e1e1e"
                clip: true
                anchors.verticalCenter: parent.verticalCenter
                PlexOptimizedImage {
                    id: poster
                    anchors.fill: parent
                    serverId: row.serverId
                    imagePath: row.posterPath
                    imageType: "poster"
                    fallbackIcon: 0xE404
                    cornerRadius: 6
                }
            }

            Item { width: 12; height: 1 }

            Column {
                width: parent.width - handleArea.width - 60 - 12 - 12 - durationLabel.width - 8 - 40
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    objectName: "rowTitle"
                    width: parent.width
                    text: row.title
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: MonoTokens.text
                }
                Item { width: 1; height: 4 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "rowSubtitle"
                    width: parent.width
                    text: row.subtitle
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "grey"
                }
                Item { width: 1; height: row.progress >= 0 ? 6 : 0 }
                MediaProgressBar {
                    visible: row.progress >= 0
                    width: parent.width
                    height: 3
                    viewOffset: Math.max(0, row.progress)
                    duration: 1
                }
            }

            Item { width: 12; height: 1 }
            Text {
                textFormat: Text.PlainText
                id: durationLabel
                visible: row.durationText.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: row.durationText
                font.pixelSize: 13
                color: "grey"
            }
            Item { width: 8; height: 1 }

            Rectangle {
                objectName: "removeButton"
                width: 40; height: 40; radius: 20
                anchors.verticalCenter: parent.verticalCenter
                color: row.isFocused && row.focusedColumn === 2 ? row.primaryContainer : "transparent"
                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE5CD
                    size: 20
                    color: row.isFocused && row.focusedColumn === 2 ? row.primary : "lightgrey"
                }
                MouseArea {
                    id: removeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.removeClicked()
                }
                ToolTip.visible: removeArea.containsMouse
                ToolTip.text: Translations.t.playlists.removeItem
                ToolTip.delay: 600
            }
        }
    }
}
