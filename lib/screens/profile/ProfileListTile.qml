import QtQuick
import Orbel

// One home user on the profile screen, on its own card: the avatar, the name, the user's
// labels, and at the end the "current" badge or a chevron. Only other users' rows act on a
// press or on select.
FocusScope {
    id: tile

    required property var user
    property bool isCurrent: false
    property var onTap: null

    readonly property bool interactive: !isCurrent
    readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode
    readonly property var labels: ({
        admin: { text: Translations.t.userStatus.admin, color: Theme.colorScheme.primary },
        restricted: { text: Translations.t.userStatus.restricted, color: Theme.colorScheme.warning },
        protected: { text: Translations.t.userStatus["protected"], color: Theme.colorScheme.secondary }
    })

    activeFocusOnTab: interactive
    implicitHeight: 76

    function activate() {
        if (tile.interactive && typeof tile.onTap === "function")
            tile.onTap()
    }

    Keys.onPressed: (event) => {
        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
            tile.activate()
            event.accepted = tile.interactive
        }
    }

    Rectangle {
        id: card
        objectName: "profileCard"
        anchors.fill: parent
        radius: Theme.theme.card.radius
        color: Theme.theme.card.color
        border.width: 1
        border.color: MonoTokens.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: MonoTokens.text
            opacity: !tile.interactive ? 0 : mouse.pressed ? 0.08 : (mouse.containsMouse || tile.showFocus) ? 0.04 : 0
            Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
        }

        FocusRing { shown: tile.showFocus; cornerRadius: card.radius }
    }

    UserAvatarWidget {
        id: avatarView
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        user: tile.user
        size: 40
    }

    Column {
        anchors.left: avatarView.right
        anchors.leftMargin: 16
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            textFormat: Text.PlainText
            objectName: "profileName"
            width: parent.width
            text: tile.user.displayName
            color: Theme.colorScheme.onSurface
            font.pixelSize: 16
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        Row {
            objectName: "profileAttributes"
            visible: tile.user.attributes.length > 0
            spacing: 6
            Repeater {
                model: tile.user.attributes
                Row {
                    required property string modelData
                    required property int index
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        visible: index > 0
                        text: "\u2022"
                        color: Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                       Theme.colorScheme.onSurface.b, 0.5)
                        font.pixelSize: 13
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "attribute_" + modelData
                        text: tile.labels[modelData].text
                        color: tile.labels[modelData].color
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: tile.isCurrent ? badge.width : 24
        height: 24

        Rectangle {
            id: badge
            objectName: "currentBadge"
            visible: tile.isCurrent
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 8
            radius: MonoTokens.radiusMd
            color: Theme.colorScheme.primary
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: Translations.t.userStatus.current
                color: Theme.colorScheme.onPrimary
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.8
            }
        }

        AppIcon {
            objectName: "chevron"
            visible: !tile.isCurrent
            anchors.centerIn: parent
            icon: 0xE5CC
            size: 24
            mirrorInRtl: true
            color: MonoTokens.textMuted
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: tile.interactive
        hoverEnabled: true
        cursorShape: tile.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: tile.activate()
    }
}
