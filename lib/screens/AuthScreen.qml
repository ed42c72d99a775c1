import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The sign-in screen: where the application starts when no account is linked or the account
// refused the saved token.
Rectangle {
    id: screen
    objectName: "authScreen"
    color: Theme.background

    Column {
        anchors.centerIn: parent
        spacing: 20

        OrbelMark {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Translations.t.app.title
            color: MonoTokens.text
            font.pixelSize: 34
            font.weight: Font.Bold
            font.letterSpacing: -0.5
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Translations.t.about.appDescription
            color: MonoTokens.textMuted
            font.pixelSize: 15
        }
        Item { width: 1; height: 12 }
        Button {
            id: signIn
            objectName: "signInButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Translations.t.auth.signInWithPlex
            focus: true
            leftPadding: Theme.theme.button.paddingHorizontal + 10
            rightPadding: Theme.theme.button.paddingHorizontal + 10
            topPadding: Theme.theme.button.paddingVertical
            bottomPadding: Theme.theme.button.paddingVertical
            font.pixelSize: 15
            font.weight: Font.DemiBold
            contentItem: Text {
                text: signIn.text
                font: signIn.font
                color: Theme.theme.button.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.theme.button.background
                opacity: signIn.down ? 0.85 : 1
                border.width: signIn.visualFocus ? 2 : 0
                border.color: MonoTokens.textMuted
            }
        }
    }
}
