import QtQuick
import Orbel

// A failure: the error icon and the message in the theme's error colour, with a retry button
// when there is something to retry.
StateMessageWidget {
    id: error

    property var onRetry: null
    // Without a label of the caller the button reads "Retry" whatever the language.
    property string retryLabel: ""

    icon: 0xF8B6
    iconSize: 64
    iconColor: Theme.colorScheme.error
    textColor: Theme.colorScheme.error
    onAction: onRetry
    actionLabel: retryLabel.length > 0 ? retryLabel : "Retry"
    actionIcon: 0xE5D5
}
