import QtQuick
import Orbel

// An outlined pill button of the theme, with an optional leading icon, in the text colour or
// in `tint` (an error action is drawn in the error colour).
PillButton {
    id: button

    property int iconGlyph: 0
    property color tint: MonoTokens.text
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
        color: button.down ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.12)
             : button.hovered ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.06)
             : "transparent"
        border.width: 1
        border.color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.35)
        opacity: button.enabled ? 1 : 0.4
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
                color: button.tint
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.tint
                elide: Text.ElideRight
            }
        }
    }
}
