import QtQuick
import Orbel

// The main screen's tabs as a bottom bar, where there is no side rail: one destination per
// tab of the set in force (its glyph, filled, and its label); the selected one sits on a pill.
Rectangle {
    id: bar
    objectName: "bottomNavigationBar"

    // [{id, label, icon}] of the tab set in force.
    property var tabs: []
    property int selectedIndex: 0
    property var onDestinationSelected: null

    implicitHeight: 80
    color: MonoTokens.surface

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: MonoTokens.border
    }

    Item {
        anchors.fill: parent
        Repeater {
            model: bar.tabs
            delegate: Item {
                id: destination
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.selectedIndex
                objectName: "bottomTab_" + modelData.id
                x: index * width
                width: bar.width / Math.max(1, bar.tabs.length)
                height: bar.height
                activeFocusOnTab: true

                function choose() {
                    if (typeof bar.onDestinationSelected === "function")
                        bar.onDestinationSelected(index)
                }

                Rectangle {
                    id: pill
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: destination.selected ? Theme.colorScheme.secondaryContainer : "transparent"
                    border.width: destination.activeFocus && InputModeTracker.isKeyboardMode ? 2 : 0
                    border.color: FocusTheme.focusBorderColor
                    AppIcon {
                        anchors.centerIn: parent
                        icon: destination.modelData.icon
                        fill: 1
                        color: destination.selected ? Theme.colorScheme.onSecondaryContainer : MonoTokens.textMuted
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: destination.modelData.label
                    color: destination.selected ? MonoTokens.text : MonoTokens.textMuted
                    font.pixelSize: 12
                    font.weight: destination.selected ? Font.DemiBold : Font.Medium
                    elide: Text.ElideRight
                }

                TapHandler { onTapped: destination.choose() }
                Keys.onPressed: (event) => {
                    if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) {
                        destination.choose()
                        event.accepted = true
                    }
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
            }
        }
    }
}
