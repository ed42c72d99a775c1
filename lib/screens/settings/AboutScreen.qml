import QtQuick
import Orbel

// About: the logo, the name, the version and what the application is; one row leads to the
// licences.
FocusedScrollScaffold {
    id: page
    objectName: "aboutScreen"

    title: Translations.t.about.title

    AboutScreenState { id: about }

    Item {
        width: parent.width
        height: column.implicitHeight + 48
        Column {
            id: column
            y: 32
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 720)
            spacing: 12

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/orbel/assets/orbel_stream.png"
                width: 80
                height: 80
                sourceSize: Qt.size(160, 160)
                fillMode: Image.PreserveAspectFit
            }
            Text {
                textFormat: Text.PlainText
                objectName: "appName"
                width: parent.width
                text: about.appName
                color: MonoTokens.text
                font.pixelSize: Theme.textTheme.headlineSmall ? Theme.textTheme.headlineSmall.pixelSize : 24
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                textFormat: Text.PlainText
                objectName: "appVersion"
                width: parent.width
                text: Translations.t.about.versionLabel({version: about.version})
                color: "grey"
                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: Translations.t.about.appDescription
                color: MonoTokens.text
                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            SettingsCard {
                width: parent.width
                SettingsTile {
                    id: licensesRow
                    objectName: "row_licenses"
                    width: parent.width
                    glyph: 0xE873
                    title: Translations.t.about.openSourceLicenses
                    subtitle: Translations.t.about.viewLicensesDescription
                    onTap: () => Navigator.pushNamedFromQml("/settings/licenses")
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => licensesRow.forceActiveFocus())
}
