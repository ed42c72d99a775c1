import QtQuick
import Orbel

// An empty result: a message, an optional second line and icon, never a button.
StateMessageWidget {
    id: empty
    offersAction: false
}
