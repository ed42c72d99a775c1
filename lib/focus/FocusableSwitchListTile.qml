import QtQuick
import QtQuick.Controls.Basic
import Orbel

// A list row with a switch at its end: select or a click calls onChanged with the new value.
FocusableListTile {
    id: row

    property bool value: false
    property var onChanged: null

    onTap: function() { if (typeof row.onChanged === "function") row.onChanged(!row.value) }
    trailing: Component {
        Switch {
            checked: row.value
            focusPolicy: Qt.NoFocus
            onToggled: { checked = Qt.binding(() => row.value); row.tap() }
        }
    }
    function tap() { onTap() }
}
