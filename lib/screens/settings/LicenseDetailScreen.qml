import QtQuick
import Orbel

// One package's licences: the packages it shares them with, then each licence's paragraphs
// (indented ones in a monospace font), selectable.
FocusedScrollScaffold {
    id: page
    objectName: "licenseDetailScreen"

    // {name, related, licenses: [[{text, indent}]]}, from the licences page.
    property var entry: ({name: "", related: [], licenses: []})

    title: entry.name

    Item {
        width: parent.width
        height: column.implicitHeight + 48
        focus: true
        activeFocusOnTab: true
        // Up and down scroll the page.
        Keys.onDownPressed: page.flickable.contentY = Math.min(Math.max(0, page.flickable.contentHeight - page.flickable.height), page.flickable.contentY + 120)
        Keys.onUpPressed: page.flickable.contentY = Math.max(0, page.flickable.contentY - 120)
        Column {
            id: column
            y: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 880)
            spacing: 12

            SettingsCard {
                visible: page.entry.related.length > 1
                width: parent.width
                heading: Translations.t.licenses.relatedPackages
                Text {
                    textFormat: Text.PlainText
                    objectName: "relatedPackages"
                    x: 16
                    width: parent.width - 32
                    height: implicitHeight + 12
                    text: page.entry.related.join(", ")
                    color: MonoTokens.text
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }

            Repeater {
                model: page.entry.licenses
                SettingsCard {
                    id: licenseCard
                    required property var modelData
                    required property int index
                    objectName: "licenseCard_" + index
                    width: column.width
                    heading: page.entry.licenses.length === 1 ? Translations.t.licenses.license
                           : Translations.t.licenses.licenseNumber({number: index + 1})
                    Column {
                        x: 16
                        width: parent.width - 32
                        spacing: 10
                        bottomPadding: 8
                        Repeater {
                            model: licenseCard.modelData
                            TextEdit {
                                required property var modelData
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                text: modelData.text
                                textFormat: TextEdit.PlainText
                                color: MonoTokens.text
                                font.pixelSize: 14
                                font.family: modelData.indent >= 1 ? "monospace" : Qt.application.font.family
                                wrapMode: TextEdit.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
