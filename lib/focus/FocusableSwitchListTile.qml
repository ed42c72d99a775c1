import QtQuick
import Orbel

// A list row with a switch at its end: select or a click calls onChanged with the new value.
FocusableListTile {
    id: row

    property bool value: false
    property var onChanged: null

    onTap: function() { if (typeof row.onChanged === "function") row.onChanged(!row.value) }
    trailing: Component {
        Rectangle {
            objectName: "switchTrack"
            width: 44
            height: 24
            radius: 12
            color: row.value ? Theme.colorScheme.primary : "transparent"
            border.width: 2
            border.color: row.value ? Theme.colorScheme.primary : MonoTokens.textMuted
            Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration } }
            Rectangle {
                width: row.value ? 16 : 12
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: row.value ? parent.width - width - 4 : 6
                color: row.value ? Theme.colorScheme.onPrimary : MonoTokens.textMuted
                Behavior on x { NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
            }
        }
    }
}
