import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The sort sheet: one row per option with the direction of the chosen one (up and down arrows,
// or Left and Right on its row); "Clear" drops the sort. Picking an option keeps the sheet open,
// picking a direction closes it. The opener applies the outcome when the sheet has closed.
FocusableBottomSheet {
    id: sheet
    objectName: "sortSheet"

    property var sortOptions: []
    property int selectedIndex: -1
    property bool isDescending: false
    signal sortChanged(int index, bool descending)
    signal cleared()

    sizeFraction: 0.6
    minSizeFraction: 0.4
    maxSizeFraction: 0.9
    height: parent ? parent.height * shownFraction : 420
    initialFocusNode: firstRow

    property SortBottomSheetState state: null
    Component {
        id: stateComponent
        SortBottomSheetState {}
    }
    FocusNode { id: firstRow; debugLabel: "SortBottomSheetInitialFocus" }

    // Each opening starts from the caller's current values.
    onAboutToShow: {
        if (state) state.destroy()
        state = stateComponent.createObject(sheet, { sortOptions: sheet.sortOptions, selectedIndex: sheet.selectedIndex,
                                                     isDescending: sheet.isDescending })
        state.sortChanged.connect(sheet.sortChanged)
        state.cleared.connect(sheet.cleared)
        state.closeRequested.connect(sheet.close)
    }
    onOpened: if (state) list.positionViewAtIndex(state.initialFocusIndex, ListView.Center)
    onClosed: BackKeys.suppressAfterClose()

    Column {
        width: sheet.width
        BottomSheetHeader {
            width: parent.width
            title: Translations.t.libraries.sortBy
            icon: 0xE164
            showBorder: true
            sheet: sheet
            action: Component {
                MonoTextButton {
                    objectName: "sortClear"
                    text: Translations.t.common.clear
                    onClicked: if (sheet.state) sheet.state.clear()
                }
            }
        }
        ListView {
            id: list
            width: parent.width
            height: sheet.height - y
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.sortOptions
            property bool focusRegionOpen: true
            // Each row lies in a key handler of its own, a focus scope that hands the focus to
            // its tile: Left and Right on the selected row pick the direction.
            delegate: FocusScope {
                id: row
                required property var modelData
                required property int index
                readonly property bool isSelected: sheet.state !== null && sheet.state.selectedIndex === index
                width: list.width
                height: tile.height
                property bool focusRegionOpen: true
                onActiveFocusChanged: if (activeFocus) list.currentIndex = index
                Keys.onPressed: (event) => {
                    if (!row.isSelected) return
                    if (event.key === Qt.Key_Left) { sheet.state.changeDirection(row.index, false); event.accepted = true }
                    else if (event.key === Qt.Key_Right) { sheet.state.changeDirection(row.index, true); event.accepted = true }
                }
                FocusableRadioListTile {
                    id: tile
                    focus: true
                    objectName: "sortRow_" + row.modelData.key
                    width: list.width
                    title: row.modelData.title
                    value: row.index
                    groupValue: sheet.state ? sheet.state.selectedIndex : -1
                    focusNode: sheet.state && sheet.state.initialFocusIndex === row.index ? firstRow : null
                    onChanged: function() { sheet.state.selectOption(row.index) }
                    secondary: row.isSelected ? directionButtons : null
                    Component {
                        id: directionButtons
                        Row {
                            spacing: 4
                            Repeater {
                                model: [false, true]
                                Rectangle {
                                    required property bool modelData
                                    width: 36; height: 28; radius: 14
                                    color: sheet.state && sheet.state.isDescending === modelData ? Theme.colorScheme.primary : "transparent"
                                    border.color: Theme.colorScheme.primary
                                    AppIcon {
                                        anchors.centerIn: parent
                                        icon: modelData ? 0xE5DB : 0xE5D8
                                        size: 18
                                        color: sheet.state && sheet.state.isDescending === modelData ? Theme.colorScheme.onPrimary : Theme.colorScheme.primary
                                    }
                                    MouseArea { anchors.fill: parent; onClicked: sheet.state.changeDirection(row.index, parent.modelData) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
