import QtQuick
import Orbel

// What a list screen shows for its load: a progress ring while the first load runs, the error
// view when a load failed with nothing loaded, the caller's content once there are items (they
// stay while a further load runs or after it failed), otherwise the empty view.
Item {
    id: stateBuilder

    property bool isLoading: false
    property string errorMessage: ""
    property var items: []
    property int emptyIcon: 0
    property string emptyMessage: ""
    property var onRetry: null
    // Builds the content; its view reads the items from `items` (set on it when it has one).
    property Component builder: null

    readonly property int itemCount: items ? items.length : 0
    // "loading", "error", "content" or "empty": the first rule that holds.
    readonly property string shown: isLoading && itemCount === 0 ? "loading"
                                  : errorMessage.length > 0 && itemCount === 0 ? "error"
                                  : itemCount > 0 ? "content"
                                  : "empty"

    Loader {
        anchors.fill: parent
        sourceComponent: stateBuilder.shown === "loading" ? loadingView
                       : stateBuilder.shown === "error" ? errorView
                       : stateBuilder.shown === "content" ? stateBuilder.builder
                       : emptyView
        onLoaded: {
            if (stateBuilder.shown === "content" && item && "items" in item)
                item.items = Qt.binding(function() { return stateBuilder.items })
        }
    }

    Component {
        id: loadingView
        Item {
            ProgressRing {
                objectName: "contentProgress"
                anchors.centerIn: parent
            }
        }
    }

    Component {
        id: errorView
        ErrorStateWidget {
            message: stateBuilder.errorMessage
            onRetry: stateBuilder.onRetry
            retryLabel: Translations.t.common.retry
        }
    }

    Component {
        id: emptyView
        EmptyStateWidget {
            message: stateBuilder.emptyMessage
            icon: stateBuilder.emptyIcon
            iconSize: 64
        }
    }
}
