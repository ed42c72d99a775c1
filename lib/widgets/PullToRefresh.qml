import QtQuick
import Orbel

// Pull to refresh over a scrolling view (`flickable`): dragged down past its top and let go, or
// the wheel turned on upwards at the top, it asks for `refresh`. A round indicator comes down
// with the pull and turns while `refreshing` after a pull. Lies over the view without taking
// its pointer; the view is let dragged past its top for the pull.
Item {
    id: pull
    clip: true

    property Item flickable: null
    property bool refreshing: false
    signal refresh()

    // A pull asked for the refresh that runs now.
    property bool pulled: false
    readonly property bool showing: pullState.progress > 0 || (pulled && refreshing)

    PullToRefreshState {
        id: pullState
        flickable: pull.flickable
        onRefreshRequested: { pull.pulled = true; pull.refresh() }
    }
    onRefreshingChanged: if (!refreshing) pulled = false
    Binding {
        target: pull.flickable
        when: pull.flickable !== null
        property: "boundsBehavior"
        value: Flickable.DragOverBounds
    }

    Rectangle {
        objectName: "pullIndicator"
        width: 40
        height: 40
        radius: 20
        anchors.horizontalCenter: parent.horizontalCenter
        y: pull.pulled && pull.refreshing ? 24 : -height + pullState.progress * (height + 24)
        visible: pull.showing
        color: Theme.colorScheme.surfaceContainerHighest.a > 0 ? Theme.colorScheme.surfaceContainerHighest : Theme.colorScheme.surface
        border.width: 1
        border.color: Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.12)
        ProgressRing {
            anchors.centerIn: parent
            size: 24
            strokeWidth: 2.5
            color: Theme.colorScheme.primary
            running: pull.pulled && pull.refreshing
            opacity: pull.pulled ? 1 : pullState.progress
            rotation: pull.pulled ? 0 : pullState.progress * 270
        }
    }
}
