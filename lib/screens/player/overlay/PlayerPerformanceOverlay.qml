import QtQuick
import Orbel

// The statistics panel over the video: two columns of sections (video, colour, HDR; audio,
// performance, buffer, app), refreshed every 500 ms from the player. Pointer events pass
// through to the video below.
Rectangle {
    id: overlay
    objectName: "performanceOverlay"

    property alias player: stats.player

    implicitWidth: Math.min(380, columns.implicitWidth + 24)
    implicitHeight: columns.implicitHeight + 24
    width: implicitWidth
    height: implicitHeight
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.8)

    PerformanceOverlayModel {
        id: stats
        window: overlay.Window.window
    }

    Row {
        id: columns
        x: 12
        y: 12
        spacing: 12
        Repeater {
            model: [stats.leftSections, stats.rightSections]
            Column {
                required property var modelData
                width: 172
                spacing: 8
                Repeater {
                    model: modelData
                    Column {
                        required property var modelData
                        objectName: "section_" + modelData.title
                        width: parent.width
                        spacing: 2
                        Row {
                            spacing: 4
                            AppIcon { icon: modelData.icon; size: 14; color: "#90CAF9" }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.title
                                color: "#90CAF9"
                                font.pixelSize: 12
                                font.weight: Font.Bold
                            }
                        }
                        Repeater {
                            model: modelData.rows
                            Text {
                                required property var modelData
                                objectName: "stat_" + modelData.label
                                width: parent.width
                                textFormat: Text.StyledText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: "#FFFFFF"
                                text: "<font color='#9E9E9E'>" + modelData.label + ": </font><tt>"
                                      + modelData.value.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</tt>"
                            }
                        }
                    }
                }
            }
        }
    }
}
