import QtQuick
import Orbel

// A list row with a radio mark in front and an optional view at its end (`secondary`):
// select or a click calls onChanged with this row's value.
FocusableListTile {
    id: row

    property var value
    property var groupValue
    property var onChanged: null
    property Component secondary: null

    readonly property bool checked: value === groupValue

    selected: checked
    onTap: function() { if (typeof row.onChanged === "function") row.onChanged(row.value) }
    leading: Component {
        Rectangle {
            objectName: "radioMark"
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: row.checked ? Theme.colorScheme.primary : MonoTokens.textMuted
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                visible: row.checked
                color: Theme.colorScheme.primary
            }
        }
    }
    trailing: row.secondary
}
