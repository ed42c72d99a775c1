import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The filter sheet: the section's filters (yes/no filters as switches, first), and for any
// other filter a page of its values fetched from the server. Every change applies at once and
// closes the sheet; "Clear All" empties the map.
FocusableBottomSheet {
    id: sheet
    objectName: "filtersSheet"

    property var filters: []
    property var selectedFilters: ({})
    property string serverId: ""
    signal filtersApplied(var filters)

    sizeFraction: 0.7
    minSizeFraction: 0.5
    maxSizeFraction: 0.95
    height: parent ? parent.height * shownFraction : 480
    initialFocusNode: firstRow

    FiltersBottomSheetState {
        id: filterState
        onFiltersChanged: (map) => sheet.filtersApplied(map)
        onCloseRequested: sheet.close()
    }
    FocusNode { id: firstRow; debugLabel: "FiltersBottomSheetInitialFocus" }
    onAboutToShow: {
        filterState.serverId = sheet.serverId
        filterState.filters = sheet.filters
        filterState.selectedFilters = sheet.selectedFilters
        filterState.goBack()
    }
    onClosed: BackKeys.suppressAfterClose()

    Column {
        width: sheet.width
        BottomSheetHeader {
            width: parent.width
            title: filterState.showingValues ? filterState.currentFilterTitle : Translations.t.libraries.filters
            icon: 0xEF4F
            onBack: filterState.showingValues ? function() { filterState.goBack(); sheet.requestInitialFocus() } : null
            showBorder: true
            sheet: sheet
            action: filterState.hasWorkingFilters && !filterState.showingValues ? clearAction : null
        }
        Component {
            id: clearAction
            MonoTextButton {
                objectName: "filtersClearAll"
                text: Translations.t.libraries.clearAll
                onClicked: filterState.clearAll()
            }
        }
        ListView {
            id: list
            width: parent.width
            height: sheet.height - y
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            visible: !filterState.isLoadingValues
            model: filterState.showingValues ? filterState.values.length + 1 : filterState.rows.length
            // The list's own Up and Down start from the row that has the focus, however it got
            // there; at either end the sheet's directional move takes over (the header above).
            property bool focusRegionOpen: true
            delegate: Loader {
                required property int index
                width: list.width
                // The row's data as the page shows it now: a row still standing while the list
                // changes pages reads nothing rather than an entry that has gone.
                readonly property var entry: filterState.showingValues
                                             ? (index === 0 ? ({}) : (filterState.values[index - 1] || null))
                                             : (filterState.rows[index] || null)
                sourceComponent: !entry ? null
                               : !filterState.showingValues ? (entry.isBoolean ? switchRow : filterRow) : valueRow
                property int rowIndex: index
                property bool focusRegionOpen: true
                onActiveFocusChanged: if (activeFocus) list.currentIndex = index
            }
        }
        ProgressRing { anchors.horizontalCenter: parent.horizontalCenter; visible: filterState.isLoadingValues }
    }

    Component {
        id: switchRow
        FocusableSwitchListTile {
            focus: true  // the Loader around a row is a focus scope: a move onto it reaches the row
            objectName: "filterSwitch_" + parent.rowIndex
            width: list.width
            title: parent.entry.title
            value: parent.entry.isOn
            focusNode: parent.rowIndex === 0 ? firstRow : null
            onChanged: function() { filterState.selectRow(parent.rowIndex) }
        }
    }
    Component {
        id: filterRow
        FocusableListTile {
            focus: true  // the Loader around a row is a focus scope: a move onto it reaches the row
            objectName: "filterRow_" + parent.rowIndex
            width: list.width
            title: parent.entry.title
            subtitle: parent.entry.value
            focusNode: parent.rowIndex === 0 ? firstRow : null
            trailing: Component { AppIcon { icon: 0xE5CC; size: 20; mirrorInRtl: true } }
            onTap: function() { filterState.selectRow(parent.rowIndex); sheet.requestInitialFocus() }
        }
    }
    Component {
        id: valueRow
        FocusableListTile {
            focus: true  // the Loader around a row is a focus scope: a move onto it reaches the row
            objectName: "filterValue_" + (parent.rowIndex - 1)
            width: list.width
            title: parent.rowIndex === 0 ? Translations.t.libraries.all : parent.entry.title
            selected: parent.rowIndex === 0 ? filterState.allSelected : !!parent.entry.selected
            focusNode: parent.rowIndex === 0 ? firstRow : null
            onTap: function() { filterState.selectValue(parent.rowIndex - 1) }
        }
    }
}
