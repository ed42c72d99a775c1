import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A choice among a few options, the current one marked: choosing a row answers its value,
// Cancel answers nothing. Up and down move between the rows and the button.
MonoDialog {
    id: dialog
    dismissAnswer: null
    width: Math.min(460, (parent ? parent.width : 460) - 48)

    onOpened: {
        const current = rows.itemAt(Math.max(0, dialog.currentIndex()))
        if (current)
            current.forceActiveFocus()
    }

    function currentIndex() {
        for (let i = 0; i < dialog.request.options.length; ++i)
            if (dialog.request.options[i].value === dialog.request.current)
                return i
        return -1
    }

    Flickable {
        id: flick
        width: dialog.availableWidth
        height: Math.min(column.implicitHeight, (dialog.parent ? dialog.parent.height : 720) - 220)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: flick.width
            Repeater {
                id: rows
                model: dialog.request.options
                FocusableRadioListTile {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "choice_" + modelData.value
                    width: column.width
                    title: modelData.title
                    subtitle: modelData.description || ""
                    value: modelData.value
                    groupValue: dialog.request.current
                    onChanged: function(v) { dialog.answer(v) }
                    Rectangle {
                        z: -1
                        anchors.fill: parent
                        radius: 8
                        visible: dialog.request.tintCurrent && row.checked
                        color: Qt.rgba(Theme.colorScheme.primary.r, Theme.colorScheme.primary.g,
                                       Theme.colorScheme.primary.b, 0.12)
                    }
                    onActiveFocusChanged: if (activeFocus) {
                        if (y < flick.contentY) flick.contentY = y
                        else if (y + height > flick.contentY + flick.height) flick.contentY = y + height - flick.height
                    }
                    Keys.onUpPressed: { const p = rows.itemAt(index - 1); if (p) p.forceActiveFocus() }
                    Keys.onDownPressed: { const n = rows.itemAt(index + 1); if (n) n.forceActiveFocus(); else cancel.forceActiveFocus() }
                }
            }
        }
    }

    buttons: [
        SettingsDialogButton {
            id: cancel
            objectName: "cancelButton"
            text: Translations.t.common.cancel
            onClicked: dialog.answer(null)
            Keys.onUpPressed: { const last = rows.itemAt(rows.count - 1); if (last) last.forceActiveFocus() }
        }
    ]
}
