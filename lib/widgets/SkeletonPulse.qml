pragma Singleton
import QtQuick

// The one pulse of every loading placeholder: an opacity between 0.3 and 0.7 (1.5 s each way,
// eased), running only while some placeholder shows it. A grid full of loading artwork then
// runs one animation, not one per card.
QtObject {
    id: pulse

    property real opacity: 0.3
    // Placeholders showing the pulse (each calls acquire when it shows and release when it stops).
    property int users: 0

    function acquire() { users += 1 }
    function release() { users = Math.max(0, users - 1) }

    readonly property SequentialAnimation animation: SequentialAnimation {
        loops: Animation.Infinite
        running: pulse.users > 0
        NumberAnimation { target: pulse; property: "opacity"; from: 0.3; to: 0.7; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { target: pulse; property: "opacity"; from: 0.7; to: 0.3; duration: 1500; easing.type: Easing.InOutQuad }
    }
}
