import QtQuick
import QtQuick.Controls.Basic
import Orbel

// Every registered licence, one card per package in name order; a card opens its licences.
FocusScope {
    id: page
    objectName: "licensesScreen"

    LicensesScreenState { id: controller }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    CustomAppBar {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: Translations.t.screens.licenses
    }

    ProgressRing {
        anchors.centerIn: parent
        visible: controller.loading
        running: visible
    }

    // Built lazily as the list scrolls.
    ListView {
        id: list
        objectName: "licensesList"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 880)
        topMargin: 16
        bottomMargin: 24
        spacing: 8
        clip: true
        focus: true
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: true
        highlightMoveDuration: 0
        model: controller.packages
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: SettingsCard {
            id: card
            required property var modelData
            required property int index
            width: list.width
            SettingsTile {
                objectName: "license_" + card.index
                width: parent.width
                focus: card.ListView.isCurrentItem
                title: card.modelData.name
                subtitle: card.modelData.count >= 2 ? Translations.t.licenses.licensesCount({count: card.modelData.count}) : ""
                onTap: () => Navigator.pushNamedFromQml("/settings/license", {entry: card.modelData.entry})
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    hoverEnabled: false
                }
                onActiveFocusChanged: if (activeFocus) list.currentIndex = card.index
            }
        }
    }

    Keys.onPressed: (event) => BackKeys.handleBackKeyNavigation(page, event, false)
    Keys.onReleased: (event) => BackKeys.handleBackKeyNavigation(page, event, true)
}
