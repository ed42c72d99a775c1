import QtQuick
import Orbel

// A tab whose screen is not built yet: its state view (glyph and name), focusable, reached by the
// main screen through its controller like any tab screen.
FocusScope {
    id: tab

    property string tabId: ""
    property int glyph: 0
    property string label: ""
    readonly property alias controller: placeholder
    // Run when the user leaves the left edge (focus to the side rail).
    property var onLeftEdge: null

    TabPlaceholderState {
        id: placeholder
        onFocusRequested: body.forceActiveFocus()
    }

    Item {
        id: body
        objectName: "tabBody_" + tab.tabId
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        Keys.onLeftPressed: (event) => { if (typeof tab.onLeftEdge === "function") tab.onLeftEdge() }

        StateMessageWidget {
            anchors.centerIn: parent
            icon: tab.glyph
            message: tab.label
            offersAction: false
        }
        FocusRing {
            shown: body.activeFocus && InputModeTracker.isKeyboardMode
            gap: -12
            cornerRadius: MonoTokens.radiusMd
        }
    }
}
