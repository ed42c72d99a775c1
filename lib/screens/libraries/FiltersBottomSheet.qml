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

    height: parent ? parent.height * 0.7 : 480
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
                Keys.onPressed: (event) => { if (BackKeys.isSelectKey(event.key)) { event.accepted = true; clicked() } }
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
            delegate: Loader {
                required property int index
                width: list.width
                sourceComponent: !filterState.showingValues ? (filterState.rows[index].isBoolean ? switchRow : filterRow) : valueRow
                property int rowIndex: index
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
            title: filterState.rows[parent.rowIndex].title
            value: filterState.rows[parent.rowIndex].isOn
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
            title: filterState.rows[parent.rowIndex].title
            subtitle: filterState.rows[parent.rowIndex].value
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
            title: parent.rowIndex === 0 ? Translations.t.libraries.all : filterState.values[parent.rowIndex - 1].title
            selected: parent.rowIndex === 0 ? filterState.allSelected : filterState.values[parent.rowIndex - 1].selected
            focusNode: parent.rowIndex === 0 ? firstRow : null
            onTap: function() { filterState.selectValue(parent.rowIndex - 1) }
        }
    }
}
