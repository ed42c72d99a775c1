import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The technical facts of an item's file, in four sections of label and value rows
// (file_info_rows builds them). Always dark, whatever the theme; 75% of the window high.
FocusableBottomSheet {
    id: sheet
    objectName: "fileInfoSheet"

    property string title: ""
    property var sections: []

    height: parent ? parent.height * 0.75 : 540
    width: parent ? Math.min(parent.width, 720) : 720
    initialFocusNode: closeNode

    FocusNode { id: closeNode; debugLabel: "FileInfoBottomSheetInitialFocus" }

    background: Rectangle {
        color: "#212121"
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Column {
        width: sheet.width
        BottomSheetHeader {
            width: parent.width
            title: Translations.t.fileInfo.title
            icon: 0xE88E
            iconColor: "white"
            titleColor: "white"
            showBorder: true
            closeFocusNode: closeNode
            sheet: sheet
        }
        Flickable {
            id: scroller
            width: parent.width
            height: sheet.height - y
            contentHeight: body.height + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body
                x: 16
                y: 16
                width: scroller.width - 32
                Text {
                    textFormat: Text.PlainText
                    objectName: "fileInfoItemTitle"
                    visible: sheet.title.length > 0
                    width: parent.width
                    text: sheet.title
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
                Item { visible: sheet.title.length > 0; width: 1; height: 20 }
                Repeater {
                    model: sheet.sections
                    Column {
                        id: section
                        required property var modelData
                        required property int index
                        width: body.width
                        Text {
                            textFormat: Text.PlainText
                            text: section.modelData.title
                            color: "white"
                            font.pixelSize: 18
                            font.weight: Font.Bold
                        }
                        Item { width: 1; height: 8 }
                        Repeater {
                            model: section.modelData.rows
                            Row {
                                required property var modelData
                                objectName: "fileInfoRow"
                                width: section.width
                                topPadding: 6
                                bottomPadding: 6
                                // A label longer than its column wraps instead of running into the value.
                                Text {
                                    textFormat: Text.PlainText
                                    width: 140
                                    rightPadding: 8
                                    text: modelData.label
                                    color: "#BDBDBD"
                                    font.pixelSize: 14
                                    wrapMode: Text.Wrap
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width - 140
                                    text: modelData.value
                                    color: "white"
                                    font.pixelSize: 14
                                    font.family: modelData.monospace ? "monospace" : Qt.application.font.family
                                    wrapMode: Text.WrapAnywhere
                                }
                            }
                        }
                        Item { visible: section.index < sheet.sections.length - 1; width: 1; height: 20 }
                    }
                }
            }
        }
    }
}
