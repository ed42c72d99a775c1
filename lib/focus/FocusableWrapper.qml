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
        scale: wrapper.keyboardFocused && !wrapper.disableScale ? 1.02 : 1.0
        Behavior on scale { NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }

        Item {
            id: body
            anchors.fill: parent
        }

        Rectangle {
            objectName: "focusDecoration"
            anchors.fill: parent
            radius: wrapper.borderRadius
            color: wrapper.useBackgroundFocus && wrapper.keyboardFocused ? wrapper.focusFill : "transparent"
            border.width: wrapper.useBackgroundFocus ? 0 : FocusTheme.borderWidth
            border.color: !wrapper.useBackgroundFocus && wrapper.keyboardFocused ? FocusTheme.focusBorderColor : "transparent"
            Behavior on color { ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
            Behavior on border.color { ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic } }
        }

        // A select press held towards the long press: the ring fills until it fires.
        HoldIndicator {
            objectName: "holdIndicator"
            anchors.fill: parent
            holding: wrapper.holding
            cornerRadius: wrapper.borderRadius
        }
    }

    Accessible.role: typeof onSelect === "function" ? Accessible.Button : Accessible.NoRole
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0
}
