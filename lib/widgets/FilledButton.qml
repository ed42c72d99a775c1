import QtQuick
import Orbel

// A filled pill button of the theme, with an optional leading icon.
PillButton {
    id: button

    property int iconGlyph: 0
    // The fill and its label; the theme's button colours unless a use names others (an action
    // that destroys something is filled in the error colour).
    property color fillColor: Theme.theme.button.background
    property color labelColor: Theme.theme.button.foreground
    readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode

    leftPadding: Theme.theme.button.paddingHorizontal + 6
    rightPadding: Theme.theme.button.paddingHorizontal + 6
    topPadding: Theme.theme.button.paddingVertical
    bottomPadding: Theme.theme.button.paddingVertical
    font.pixelSize: Theme.textTheme.labelLarge.pixelSize + 1
    font.weight: Font.DemiBold
    implicitWidth: Math.max(64, row.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, row.implicitHeight + topPadding + bottomPadding)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.fillColor
        opacity: button.enabled ? (button.down ? 0.8 : button.hovered ? 0.9 : 1) : 0.4
        Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
        FocusRing { shown: button.showFocus; cornerRadius: parent.radius }
    }

    Item {
        x: button.leftPadding
        y: button.topPadding
        width: button.width - button.leftPadding - button.rightPadding
        height: button.height - button.topPadding - button.bottomPadding
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.iconGlyph
                size: 20
                color: button.labelColor
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.labelColor
                elide: Text.ElideRight
            }
        }
    }
}
