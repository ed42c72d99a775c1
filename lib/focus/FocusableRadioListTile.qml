import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A list row with a radio mark in front and an optional view at its end (`secondary`):
// select or a click calls onChanged with this row's value.
FocusableListTile {
    id: row

    property var value
    property var groupValue
    property var onChanged: null
    property Component secondary: null

    selected: value === groupValue
    onTap: function() { if (typeof row.onChanged === "function") row.onChanged(row.value) }
    leading: Component {
        RadioButton {
            checked: row.value === row.groupValue
            focusPolicy: Qt.NoFocus
            onClicked: { checked = Qt.binding(() => row.value === row.groupValue); row.onTap() }
        }
    }
    trailing: row.secondary
}
