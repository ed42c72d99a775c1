import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The library picker of the libraries app bar where there is no side rail to pick from: the
// shown library's type icon and title (over its server name when the libraries come from
// several servers) and a drop-down arrow. Select or a click opens a menu 48 px below it with
// one row per visible library; choosing a row selects that library as the rail would. Keys on
// the button: Right, Down and Left go to the caller; in the menu Up and Down move, select
// chooses, back closes.
Item {
    id: picker
    objectName: "libraryPicker"

    property var face: ({})          // {key, title, serverName, icon}
    property var libraries: []       // {key, title, serverName (under repeated titles), icon}
    property string selectedKey: ""
    property var onChosen: null      // function(key)
    property var onLeft: null
    property var onRight: null
    property var onDown: null

    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
    readonly property bool twoLines: (face.serverName || "").length > 0
    readonly property string tooltip: Translations.t.libraries.selectLibrary

    implicitWidth: faceRow.implicitWidth + 24
    implicitHeight: 48
    activeFocusOnTab: true

    function run(action) { if (typeof action === "function") action() }
    function openMenu() { if (libraries.length > 0) menu.open() }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left) run(onLeft)
        else if (event.key === Qt.Key_Right) run(onRight)
        else if (event.key === Qt.Key_Down) run(onDown)
        else if (event.key === Qt.Key_Up) {}
        else if (BackKeys.isSelectKey(event.key)) { if (!event.isAutoRepeat) openMenu() }
        else return
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: picker.keyboardFocused ? Qt.rgba(1, 1, 1, 0.2)
             : area.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
        border.width: picker.keyboardFocused ? FocusTheme.borderWidth : 0
        border.color: FocusTheme.focusBorderColor
    }
    Row {
        id: faceRow
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: picker.face.icon || 0
            size: 20
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "libraryPickerTitle"
                text: picker.face.title || ""
                color: MonoTokens.text
                font.pixelSize: picker.twoLines ? Theme.textTheme.titleMedium.pixelSize : Theme.textTheme.titleLarge.pixelSize
                font.weight: picker.twoLines ? Theme.textTheme.titleMedium.weight : Theme.textTheme.titleLarge.weight
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 420)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "libraryPickerServer"
                visible: picker.twoLines
                text: picker.face.serverName || ""
                color: Qt.rgba(Theme.textTheme.bodySmall.color.r, Theme.textTheme.bodySmall.color.g,
                               Theme.textTheme.bodySmall.color.b, 0.6)
                font.pixelSize: Theme.textTheme.labelSmall.pixelSize
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 420)
            }
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: 0xE5C5
            size: 24
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: { picker.forceActiveFocus(); picker.openMenu() }
    }
    ToolTip.visible: area.containsMouse && !menu.visible
    ToolTip.text: tooltip

    Popup {
        id: menu
        y: 48
        width: Math.max(260, Math.min(420, entries.widest + 16))
        height: Math.min(entries.contentHeight + 16, (picker.Window.height || 600) - picker.mapToItem(null, 0, 48).y - 16)
        padding: 8
        modal: true
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        T.Overlay.modal: Rectangle { color: "transparent" }
        onOpened: FocusUtils.afterNextFrame(entries, function() {
            let index = 0
            for (let i = 0; i < picker.libraries.length; ++i)
                if (picker.libraries[i].key === picker.selectedKey) index = i
            entries.currentIndex = index
            entries.positionViewAtIndex(index, ListView.Contain)
            if (menu.opened && entries.itemAtIndex(index)) entries.itemAtIndex(index).forceActiveFocus()
        })
        onClosed: picker.forceActiveFocus()
        background: Rectangle {
            objectName: "libraryPickerMenu"
            color: Theme.colorScheme.surface
            radius: MonoTokens.radiusSm
            border.width: 1
            border.color: MonoTokens.border
        }
        contentItem: FocusScope {
            focus: true
            // Back closes the menu at its key-up, so the press is not taken again by the page.
            Keys.onPressed: (event) => {
                if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, false, function() {})
            }
            Keys.onReleased: (event) => {
                if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, true, function() { menu.close() })
            }
            ListView {
                id: entries
                anchors.fill: parent
                clip: true
                model: picker.libraries
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                property real widest: 0
                function move(step) {
                    const next = Math.max(0, Math.min(count - 1, currentIndex + step))
                    currentIndex = next
                    positionViewAtIndex(next, ListView.Contain)
                    if (itemAtIndex(next)) itemAtIndex(next).forceActiveFocus()
                }
                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.key === picker.selectedKey
                    readonly property bool keyboardFocused: activeFocus && InputModeTracker.isKeyboardMode
                    readonly property color tint: selected ? Theme.colorScheme.primary : Theme.colorScheme.onSurface
                    objectName: "libraryPickerEntry_" + modelData.key
                    width: entries.width
                    height: 48
                    Component.onCompleted: entries.widest = Math.max(entries.widest, entryRow.implicitWidth + 32)
                    Keys.onUpPressed: entries.move(-1)
                    Keys.onDownPressed: entries.move(1)
                    Keys.onPressed: (event) => {
                        if (BackKeys.isSelectKey(event.key) && !event.isAutoRepeat) { picker.choose(modelData.key); event.accepted = true }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: entry.keyboardFocused ? Qt.rgba(entry.tint.r, entry.tint.g, entry.tint.b, 0.12)
                             : entryArea.containsMouse ? Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                                                                 Theme.colorScheme.onSurface.b, 0.08)
                             : "transparent"
                        border.width: FocusTheme.borderWidth
                        border.color: entry.keyboardFocused ? FocusTheme.focusBorderColor : "transparent"
                    }
                    Row {
                        id: entryRow
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: entry.modelData.icon
                            size: 20
                            color: entry.tint
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                textFormat: Text.PlainText
                                text: entry.modelData.title
                                color: entry.tint
                                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                                font.weight: entry.selected ? 600 : 400
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, 360)
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: text.length > 0
                                text: entry.modelData.serverName || ""
                                color: Qt.rgba(Theme.textTheme.bodySmall.color.r, Theme.textTheme.bodySmall.color.g,
                                               Theme.textTheme.bodySmall.color.b, 0.6)
                                font.pixelSize: 11
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, 360)
                            }
                        }
                    }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picker.choose(entry.modelData.key)
                    }
                }
            }
        }
    }

    function choose(key) {
        menu.close()
        if (typeof onChosen === "function") onChosen(key)
    }
}
