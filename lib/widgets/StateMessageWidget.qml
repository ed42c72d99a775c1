import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The one centred message block of list screens: an icon, the main line, an optional second
// line and an optional filled action button.
Item {
    id: state

    required property string message
    property string subtitle: ""
    property int icon: 0
    property real iconSize: 64
    // Unset (transparent) colours fall back to the theme's on-surface at 40 % and 60 %.
    property color iconColor: "transparent"
    property color textColor: "transparent"
    property var onAction: null
    property string actionLabel: ""
    property int actionIcon: 0xE5D5
    // Off for views that never offer an action (the empty view).
    property bool offersAction: true

    readonly property bool showsAction: offersAction && typeof onAction === "function" && actionLabel.length > 0

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, c.a * a) }

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, state.width > 0 ? state.width - 32 : implicitWidth)
        spacing: 0

        AppIcon {
            objectName: "stateIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: state.icon
            size: state.iconSize
            fill: 1.0
            color: state.iconColor.a > 0 ? state.iconColor : state.withAlpha(Theme.colorScheme.onSurface, 0.4)
        }

        Item { width: 1; height: state.icon !== 0 ? 16 : 0 }

        Text {
            objectName: "stateMessage"
            width: Math.min(implicitWidth, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.message
            textFormat: Text.PlainText
            color: state.textColor.a > 0 ? state.textColor : state.withAlpha(Theme.colorScheme.onSurface, 0.6)
            font.pixelSize: Theme.textTheme.titleLarge.pixelSize
            font.weight: Theme.textTheme.titleLarge.weight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Item { width: 1; height: state.subtitle.length > 0 ? 8 : 0 }

        Text {
            objectName: "stateSubtitle"
            visible: state.subtitle.length > 0
            width: Math.min(implicitWidth, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.subtitle
            textFormat: Text.PlainText
            color: Theme.colorScheme.onSurface
            font.pixelSize: Theme.textTheme.bodyMedium.pixelSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Item { width: 1; height: state.showsAction ? 24 : 0 }

        FilledButton {
            objectName: "stateAction"
            visible: state.showsAction
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.actionLabel
            iconGlyph: state.actionIcon
            onClicked: state.onAction()
        }
    }
}
