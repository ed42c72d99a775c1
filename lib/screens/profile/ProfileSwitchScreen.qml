import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The profile screen: the home's users, one card each, to switch to another one. What it shows
// follows the profile holder; it closes itself after a successful switch.
FocusedScrollScaffold {
    id: page
    objectName: "profileSwitchScreen"

    title: Translations.t.screens.switchProfile

    ProfileSwitchController {
        id: controller
        provider: UserProfileProvider
        view: page
    }

    readonly property real contentHeight: page.flickable.height

    Item {
        objectName: "profilesLoading"
        visible: controller.contentState === "loading"
        width: parent.width
        height: visible ? page.contentHeight : 0
        ProgressRing {
            anchors.centerIn: parent
            running: parent.visible
        }
    }

    Item {
        objectName: "profilesError"
        visible: controller.contentState === "error"
        width: parent.width
        height: visible ? page.contentHeight : 0
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            spacing: 20
            Text {
                textFormat: Text.PlainText
                objectName: "profilesErrorText"
                width: parent.width
                text: UserProfileProvider.error
                color: Theme.colorScheme.error
                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            FilledButton {
                id: retryButton
                objectName: "profilesRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Translations.t.common.retry
                focus: parent.parent.visible
                onClicked: controller.retry()
            }
        }
    }

    EmptyStateWidget {
        objectName: "profilesEmpty"
        visible: controller.contentState === "empty"
        width: parent.width
        height: visible ? page.contentHeight : 0
        // Fixed texts of this view, not taken from the catalogue.
        message: "No profiles available"
        subtitle: "Contact your Plex administrator to add profiles"
        icon: 0xE7FB
        iconSize: 64
    }

    Item {
        objectName: "profilesList"
        visible: controller.contentState === "list"
        width: parent.width
        height: visible ? list.implicitHeight + 48 : 0

        Column {
            id: list
            y: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 720)
            spacing: 12

            Repeater {
                model: controller.contentState === "list" ? controller.rows : []
                ProfileListTile {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "profileTile_" + index
                    width: list.width
                    user: modelData
                    isCurrent: modelData.isCurrent
                    onTap: () => controller.switchToUser(index)
                    onActiveFocusChanged: if (activeFocus) page.ensureVisible(row)
                    Keys.onUpPressed: page.moveFocus(row, false)
                    Keys.onDownPressed: page.moveFocus(row, true)
                    Component.onCompleted: if (index === controller.initialFocusIndex) forceActiveFocus()
                }
            }
        }
    }

    // Up and down move between the rows that can take the focus.
    function moveFocus(from, forward) {
        const next = from.nextItemInFocusChain(forward)
        if (next && next.objectName.startsWith("profileTile_"))
            next.forceActiveFocus()
    }
}
