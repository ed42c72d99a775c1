import QtQuick
import Orbel

// The top of a list page: the app bar (back button, title, the page's buttons) and below it the
// state the body is in (error with retry, spinner, empty), which fills the rest of the page.
// The buttons' keys go to the page's app-bar rule.
Column {
    id: header

    property var controller: null
    property real viewHeight: 0
    // Under the title (the smart-playlist line); null for none.
    property Component subtitle: null
    // Moves focus to button `index` (the view's hook for the controller's requests).
    function focusButton(index) {
        const b = buttons.itemAt(index)
        if (b) b.forceActiveFocus()
    }

    Rectangle {
        id: bar
        width: header.width
        height: 64
        color: Theme.theme.appBar.background

        AppBarBackButton {
            id: backButton
            objectName: "appBarBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            style: "plain"
        }
        Column {
            anchors.left: backButton.right
            anchors.right: actions.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                objectName: "pageTitle"
                width: parent.width
                text: header.controller ? header.controller.title : ""
                color: Theme.theme.appBar.titleStyle.color
                font.pixelSize: Theme.theme.appBar.titleStyle.pixelSize + 4
                font.weight: Theme.theme.appBar.titleStyle.weight
                elide: Text.ElideRight
            }
            Loader { sourceComponent: header.subtitle; active: header.subtitle !== null }
        }
        Row {
            id: actions
            objectName: "appBarActions"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Repeater {
                id: buttons
                model: header.controller ? header.controller.appBarButtons : []
                ListAppBarButton {
                    required property var modelData
                    required property int index
                    objectName: "appBarButton_" + index
                    icon: modelData.icon
                    tooltip: modelData.tooltip
                    iconColor: modelData.color === "red" ? Theme.colorScheme.error : MonoTokens.text
                    highlighted: InputModeTracker.isKeyboardMode && header.controller.isAppBarFocused
                                 && header.controller.focusedAppBarButton === index
                    onPressed: header.controller.pressAppBarButton(index)
                    onActiveFocusChanged: if (activeFocus) header.controller.setAppBarFocused(true)
                    Keys.onPressed: (event) => header.controller.appBarKey(event, false)
                    Keys.onReleased: (event) => header.controller.appBarKey(event, true)
                }
            }
        }
    }

    Item {
        id: stateArea
        objectName: "stateSliver"
        readonly property string kind: header.controller ? header.controller.stateSliver : ""
        width: header.width
        visible: kind.length > 0
        height: !visible ? 0 : header.controller.hasItems ? 280 : Math.max(280, header.viewHeight - bar.height)

        ErrorStateWidget {
            objectName: "errorState"
            anchors.fill: parent
            visible: stateArea.kind === "error"
            message: header.controller ? header.controller.errorMessage : ""
            retryLabel: Translations.t.common.retry
            onRetry: function() { header.controller.reload() }
        }
        ProgressRing {
            objectName: "loadingState"
            anchors.centerIn: parent
            visible: stateArea.kind === "loading"
        }
        EmptyStateWidget {
            objectName: "emptyState"
            anchors.fill: parent
            visible: stateArea.kind === "empty"
            message: header.controller ? header.controller.emptyMessage : ""
            icon: header.controller ? header.controller.emptyIcon : 0
            iconSize: 64
        }
    }
}
