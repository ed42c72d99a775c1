import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A filled pill button of the theme, with an optional leading icon.
Button {
    id: button

    property int iconGlyph: 0
    readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode

    leftPadding: Theme.theme.button.paddingHorizontal + 6
    rightPadding: Theme.theme.button.paddingHorizontal + 6
    topPadding: Theme.theme.button.paddingVertical
    bottomPadding: Theme.theme.button.paddingVertical
    font.pixelSize: Theme.textTheme.labelLarge.pixelSize + 1
    font.weight: Font.DemiBold
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSelectPressed: clicked()
    // The select keys without a key signal of their own (gamepad A).
    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key)) {
            event.accepted = true
            clicked()
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.iconGlyph
                size: 20
                color: Theme.theme.button.foreground
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: Theme.theme.button.foreground
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        implicitHeight: 48
        implicitWidth: 64
        radius: height / 2
        color: Theme.theme.button.background
        opacity: button.enabled ? (button.down ? 0.8 : button.hovered ? 0.9 : 1) : 0.4
        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
        FocusRing { shown: button.showFocus; cornerRadius: parent.radius }
    }
}
