import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The Search tab: the field, then the prompt, a spinner, "no results" or the results as a grid
// (or a list in list mode). Down from the field goes to the first result; up from the first row
// and left from the first column leave the results; left at the start of the field and back in
// the empty field go to the side rail.
FocusScope {
    id: screen
    objectName: "searchScreen"

    readonly property alias controller: ctl
    // Moves focus to the side rail (set by the main screen); nothing without one.
    property var onLeftEdge: null

    SearchScreenState {
        id: ctl
        view: screen
        onFocusSearchInputRequested: FocusUtils.afterNextFrame(screen, function() { screen.focusFieldIfStillHere() })
        onFocusFirstResultRequested: results.focusItem(0)
        onSidebarRequested: screen.navigateToSidebar()
        onClearFieldRequested: field.clear()
    }

    function navigateToSidebar() { if (typeof onLeftEdge === "function") onLeftEdge() }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Text {
        textFormat: Text.PlainText
        id: title
        objectName: "searchTitle"
        x: 24
        y: 16
        text: Translations.t.screens.search
        color: Theme.theme.appBar.titleStyle.color
        font.pixelSize: Theme.theme.appBar.titleStyle.pixelSize + 4
        font.weight: Theme.theme.appBar.titleStyle.weight
    }

    TextField {
        id: field
        objectName: "searchField"
        anchors.top: title.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 52
        focus: true
        leftPadding: 52
        rightPadding: text.length > 0 ? 52 : 20
        font.pixelSize: 16
        color: MonoTokens.text
        placeholderText: Translations.t.search.hint
        placeholderTextColor: MonoTokens.textMuted
        background: Rectangle {
            radius: height / 2
            color: Theme.colorScheme.surfaceContainerHighest.a > 0 ? Theme.colorScheme.surfaceContainerHighest
                                                                    : Theme.colorScheme.surface
            border.width: field.activeFocus && InputModeTracker.isKeyboardMode ? FocusTheme.borderWidth : 0
            border.color: FocusTheme.focusBorderColor
        }
        onTextChanged: ctl.onSearchChanged(text)
        Keys.onPressed: (event) => ctl.searchInputKey(event, false, field.cursorPosition)
        Keys.onReleased: (event) => ctl.searchInputKey(event, true, field.cursorPosition)

        AppIcon {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            icon: 0xE8B6
            size: 22
            color: MonoTokens.textMuted
        }
        Item {
            objectName: "searchClear"
            visible: field.text.length > 0
            width: 40; height: 40
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            AppIcon { anchors.centerIn: parent; icon: 0xE5CD; size: 22; color: MonoTokens.textMuted }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: field.clear() }
        }
    }

    Item {
        id: content
        anchors.top: field.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ProgressRing {
            objectName: "searchSpinner"
            anchors.centerIn: parent
            visible: ctl.contentState === "searching"
        }
        StateMessageWidget {
            objectName: "searchNoResults"
            anchors.fill: parent
            visible: ctl.contentState === "noResults"
            icon: 0xEA76
            iconSize: 80
            message: Translations.t.messages.noResultsFound
            subtitle: Translations.t.search.tryDifferentTerm
            offersAction: false
        }
        StateMessageWidget {
            objectName: "searchPrompt"
            anchors.fill: parent
            visible: ctl.contentState === "prompt"
            icon: 0xE8B6
            iconSize: 80
            message: Translations.t.search.searchYourMedia
            subtitle: Translations.t.search.enterTitleActorOrKeyword
            offersAction: false
        }

        GridView {
            id: results
            objectName: "searchResults"
            readonly property bool listMode: SettingsProvider.viewMode === "list"
            readonly property real windowWidth: Window.window ? Window.window.width : width
            readonly property real maxCardWidth: GridSizeCalculator.maxCrossAxisExtent(windowWidth, SettingsProvider.libraryDensity)
            // Columns for focus moves, from the screen's layout width less 32.
            readonly property int columns: listMode ? 1 : ctl.calculateColumnCount(screen.width - 32, maxCardWidth)

            function focusItem(index) {
                if (index < 0 || index >= count)
                    return
                currentIndex = index
                positionViewAtIndex(index, GridView.Contain)
                if (currentItem) currentItem.forceActiveFocus()
            }

            function moveFrom(index, key) {
                if (key === Qt.Key_Up) {
                    if (index < columns) return false
                    focusItem(index - columns)
                } else if (key === Qt.Key_Down) {
                    if (index + columns < count) focusItem(index + columns)
                } else if (key === Qt.Key_Left) {
                    if (index % columns === 0) return false
                    focusItem(index - 1)
                } else if (key === Qt.Key_Right) {
                    if ((index + 1) % columns === 0 || index + 1 >= count) return false
                    focusItem(index + 1)
                }
                return true
            }

            anchors.fill: parent
            anchors.margins: 16
            visible: ctl.contentState === "results"
            model: ctl.model
            cellWidth: listMode ? width : Math.floor(width / columns)
            cellHeight: listMode ? (SettingsProvider.libraryDensity === "compact" ? 140 : SettingsProvider.libraryDensity === "comfortable" ? 200 : 170)
                                 : cellWidth / 0.6060606060606061
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: ListMediaCell {
                id: cell
                card: model.card
                index: model.index
                objectName: "searchResult_" + index
                width: results.cellWidth
                height: results.cellHeight
                focus: GridView.isCurrentItem
                autoScroll: false
                onOpen: function() {
                    MediaNavigation.open(screen, results.model, cell.index, false, null).then(function(result) {
                        if (result === "listRefreshNeeded") ctl.refresh()
                    })
                }
                onMenu: function() { menu.showForModel(results.model, cell.index, cell, InputModeTracker.isKeyboardMode) }
                onFocusChange: function(focused) { if (focused) results.currentIndex = cell.index }
                onNavigateUp: cell.index < results.columns ? function() { field.forceActiveFocus() } : null
                onNavigateLeft: cell.index % results.columns === 0 ? function() { screen.navigateToSidebar() } : null
                onArrow: function(key) { return results.moveFrom(cell.index, key) }
            }
        }
    }

    MediaContextMenu {
        id: menu
        onListRefreshRequested: ctl.refresh()
    }

    // The field takes the focus a frame after the screen is shown, only if the focus is still
    // on the screen, inside it or on what holds it (or nowhere): a key that took it elsewhere
    // meanwhile (back to the rail, a menu) keeps it there.
    function focusFieldIfStillHere() {
        const focused = Window.activeFocusItem
        let here = !focused
        for (let item = focused; item && !here; item = item.parent) here = item === screen
        for (let item = screen.parent; item && !here; item = item.parent) here = item === focused
        if (here) field.forceActiveFocus()
    }

    Component.onCompleted: FocusUtils.afterNextFrame(screen, function() { screen.focusFieldIfStillHere() })
}
