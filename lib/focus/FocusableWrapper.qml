import QtQuick
import Orbel

// Makes its content reachable and operable by keyboard, remote and gamepad: a focus stop that
// draws the focus look while focused in keyboard mode (border or fill, 1.02 scale), scrolls
// itself into view, and turns keys into actions (FocusableKeys holds the rules). Actions left
// null are absent. The content goes inside as children.
FocusScope {
    id: wrapper

    default property alias content: body.data
    property var onSelect: null
    property var onLongPress: null
    property var onFocusChange: null
    property var onNavigateUp: null
    property var onNavigateLeft: null
    property var onNavigateRight: null
    property var onBack: null
    property bool autofocus: false
    // A node of the caller (never disposed here); null: the wrapper's own.
    property FocusNode focusNode: null
    property real borderRadius: 8
    property bool autoScroll: true
    property bool useComfortableZone: false
    property string semanticLabel: ""
    // Tried before the built-in handling with (event, released); true stops the event.
    property var onKeyEvent: null
    property bool enableLongPress: false
    property bool useBackgroundFocus: false
    // The focus fill; views that always lie on a dark surface (the player) take the light one.
    property color focusFill: FocusTheme.focusBackground
    property bool disableScale: false
    property bool descendantsAreFocusable: true

    readonly property bool isFocused: activeFocus
    readonly property bool keyboardFocused: isFocused && InputModeTracker.isKeyboardMode
    // A select press is being held with the long press armed.
    readonly property bool holding: keys.holding

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height
    activeFocusOnTab: true
    focus: autofocus

    FocusNode {
        id: ownNode
        debugLabel: wrapper.semanticLabel.length > 0 ? wrapper.semanticLabel : "FocusableWrapper"
    }
    readonly property FocusNode node: focusNode ? focusNode : ownNode
    // The node this wrapper stands for now; a node given up is let go of (never destroyed).
    property FocusNode attachedNode: null
    function attachNode() {
        if (attachedNode && attachedNode !== node && attachedNode.item === wrapper)
            attachedNode.item = null
        node.item = wrapper
        attachedNode = node
    }
    onNodeChanged: attachNode()
    Component.onCompleted: {
        attachNode()
        makeLook()
        if (autofocus)
            forceActiveFocus()
    }

    FocusableKeys {
        id: keys
        enableLongPress: wrapper.enableLongPress
    }

    function keyEvent(event, released) {
        if (BackKeys.consumeSelectIfSuppressed(event, released))
            return
        if (typeof onKeyEvent === "function" && onKeyEvent(event, released) === true) {
            event.accepted = true
            return
        }
        keys.handle(event, released, {
            select: onSelect, longPress: onLongPress, navigateUp: onNavigateUp,
            navigateLeft: onNavigateLeft, navigateRight: onNavigateRight, back: onBack
        })
    }
    Keys.onPressed: (event) => keyEvent(event, false)
    Keys.onReleased: (event) => keyEvent(event, true)

    onActiveFocusChanged: {
        keys.focusChanged(activeFocus)
        if (activeFocus && autoScroll)
            FocusUtils.scrollIntoView(wrapper, useComfortableZone)
        if (typeof onFocusChange === "function")
            onFocusChange(activeFocus)
    }

    Item {
        id: scaled
        anchors.fill: parent
        scale: wrapper.look ? wrapper.look.shownScale : 1.0

        Item {
            id: body
            anchors.fill: parent
        }
    }

    // The focus look, made the first time the wrapper shows focus or a hold; over the content.
    property FocusLook look: null
    readonly property bool lookWanted: keyboardFocused || holding
    onLookWantedChanged: makeLook()
    function makeLook() {
        if (look || !lookWanted)
            return
        look = focusLook.createObject(scaled)
        look.shown = Qt.binding(function() { return wrapper.keyboardFocused })
    }

    Component {
        id: focusLook
        FocusLook {
            anchors.fill: parent
            radius: wrapper.borderRadius
            scales: !wrapper.disableScale
            filled: wrapper.useBackgroundFocus
            fillColor: wrapper.focusFill
            holding: wrapper.holding
        }
    }

    Accessible.role: typeof onSelect === "function" ? Accessible.Button : Accessible.NoRole
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0
}
