import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The hub page's sort picker: the section's sort options, the direction of the chosen one and a
// clear button. Picking an option keeps the sheet open; picking a direction closes it. Keys:
// up and down move, select picks, back closes.
Popup {
    id: sheet
    objectName: "hubSortSheet"

    property var controller: null

    modal: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    parent: T.Overlay.overlay
    width: Math.min(parent ? parent.width : 480, 480)
    height: Math.min(column.implicitHeight + 32, parent ? parent.height * 0.8 : 600)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 16

    onClosed: BackKeys.suppressAfterClose()
    onOpened: options.forceActiveFocus()

    background: Rectangle {
        color: Theme.colorScheme.surfaceContainerHighest.a > 0 ? Theme.colorScheme.surfaceContainerHighest : Theme.colorScheme.surface
        radius: 16
    }

    contentItem: FocusScope {
        // Back closes on its key-up through the back-key rules, so the page below neither sees
        // this press nor loses the next one.
        Keys.onPressed: (event) => { if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, false, function() {}) }
        Keys.onReleased: (event) => {
            if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, true, function() { sheet.close() })
        }
        Column {
            id: column
            width: parent.width
            spacing: 8
            Row {
                width: parent.width
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - clear.width
                    text: Translations.t.libraries.sortBy
                    color: MonoTokens.text
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
                ListAppBarButton {
                    id: clear
                    objectName: "sortClear"
                    icon: 0xE5CD
                    tooltip: Translations.t.common.clear
                    handlesSelect: true
                    KeyNavigation.down: options
                    onPressed: sheet.controller.clearSort()
                }
            }
            ListView {
                id: options
                objectName: "sortOptions"
                width: parent.width
                height: Math.min(contentHeight, 360)
                model: sheet.controller ? sheet.controller.sortOptions : []
                keyNavigationEnabled: true
                focus: true
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "sortOption_" + index
                    width: options.width
                    height: 44
                    radius: 8
                    color: ListView.isCurrentItem && options.activeFocus && InputModeTracker.isKeyboardMode
                           ? Theme.colorScheme.primaryContainer : "transparent"
                    Text {
                        textFormat: Text.PlainText
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.title
                        color: MonoTokens.text
                        font.pixelSize: 15
                        font.weight: parent.modelData.selected ? Font.Bold : Font.Normal
                    }
                    AppIcon {
                        visible: parent.modelData.selected
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        icon: sheet.controller && sheet.controller.isDescending ? 0xE5DB : 0xE5D8
                        size: 20
                    }
                    MouseArea { anchors.fill: parent; onClicked: sheet.controller.pickSort(parent.index) }
                }
                Keys.onPressed: (event) => {
                    if (BackKeys.isSelectKey(event.key)) { sheet.controller.pickSort(currentIndex); event.accepted = true }
                    else if (event.key === Qt.Key_Down && currentIndex === count - 1 && ascending.visible) { ascending.forceActiveFocus(); event.accepted = true }
                    else if (event.key === Qt.Key_Up && currentIndex <= 0) { clear.forceActiveFocus(); event.accepted = true }
                }
            }
            Row {
                spacing: 8
                visible: sheet.controller && sheet.controller.selectedSortIndex >= 0
                ListAppBarButton {
                    id: ascending
                    objectName: "sortAscending"
                    icon: 0xE5D8
                    handlesSelect: true
                    highlighted: activeFocus || (sheet.controller && !sheet.controller.isDescending)
                    onPressed: { sheet.controller.pickDirection(false); sheet.close() }
                    KeyNavigation.right: descending
                    KeyNavigation.up: options
                }
                ListAppBarButton {
                    id: descending
                    objectName: "sortDescending"
                    icon: 0xE5DB
                    handlesSelect: true
                    highlighted: activeFocus || (sheet.controller && sheet.controller.isDescending)
                    onPressed: { sheet.controller.pickDirection(true); sheet.close() }
                    KeyNavigation.left: ascending
                    KeyNavigation.up: options
                }
            }
        }
    }
}
