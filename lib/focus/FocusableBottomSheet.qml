import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// The frame of a focus-aware bottom sheet: a modal popup at the window's bottom edge that
// closes on a back key at its key-up (never at the press: Qt's own Escape close is off) or a
// press outside. Opening clears any back suppression left by earlier overlays and, in keyboard
// mode, focuses `initialFocusNode` one frame later, unless keys already moved focus inside.
// Keys nothing inside took pass the select suppressor, directional moves within the sheet, then
// the back-key protocol. The opener calls BackKeys.suppressAfterClose() once the sheet has closed.
Popup {
    id: sheet

    property FocusNode initialFocusNode: null
    default property alias child: frame.data

    // A sheet the user resizes: it opens at `sizeFraction` of the window's height and is dragged
    // (by its top: the grab bar and the header) between the two bounds; a drag well below the
    // smaller one dismisses it. 0 leaves the height to the sheet.
    property real sizeFraction: 0
    property real minSizeFraction: 0
    property real maxSizeFraction: 0
    property real shownFraction: sizeFraction
    readonly property bool resizable: sizeFraction > 0

    parent: T.Overlay.overlay
    width: parent ? Math.min(parent.width, 640) : 640
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside

    // Keys pressed since the sheet began to open: a focus they moved within the sheet (during the
    // fade-in, before the first focus is placed) is the user's and stays.
    property int keyDownsAtShow: 0
    function userSteeredInside() {
        return InputModeTracker.keyDowns() !== keyDownsAtShow && frame.activeFocus
            && FocusUtils.activeFocusItem(frame) !== frame
    }
    // Sheets that change their page call this to focus its first row; opening passes
    // `unlessSteered` so a move the user already made stands.
    function requestInitialFocus(unlessSteered) {
        if (!initialFocusNode)
            return
        FocusUtils.afterNextFrame(frame, function() {
            if (unlessSteered && sheet.userSteeredInside())
                return
            if (sheet.opened && InputModeTracker.isKeyboardMode && sheet.initialFocusNode)
                sheet.initialFocusNode.requestFocus()
        })
    }

    // The item that had focus when the sheet opened gets it back as the sheet starts to close:
    // during the fade-out the window has no focused item, so a key pressed then would be lost and
    // a focus the screen moves by itself (a reload's items arriving) would land elsewhere.
    property Item opener: null
    onAboutToShow: {
        shownFraction = sizeFraction
        BackKeys.resetBackSuppression()
        opener = FocusUtils.activeFocusItem(frame)
        keyDownsAtShow = InputModeTracker.keyDowns()
    }
    onOpened: requestInitialFocus(true)
    onAboutToHide: {
        if (opener)
            opener.forceActiveFocus()
    }
    onClosed: {
        // Once closed, the opener is focused again only if the focus is nowhere (a move the user
        // made during the fade stands).
        const focused = opener ? opener.Window.activeFocusItem : null
        if (opener && (!focused || focused === opener.Window.contentItem))
            opener.forceActiveFocus()
        opener = null
    }
    onInitialFocusNodeChanged: if (opened) requestInitialFocus(true)

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: MonoTokens.durationMedium; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: MonoTokens.durationFast }
    }

    background: Rectangle {
        color: Theme.colorScheme.surface
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: FocusScope {
        id: frame
        objectName: "sheetFrame"
        implicitHeight: childrenRect.height
        implicitWidth: childrenRect.width
        focus: true

        function keyEvent(event, released) {
            if (BackKeys.consumeSelectIfSuppressed(event, released))
                return
            // Arrows nobody inside took move focus within the sheet.
            if (!released && FocusUtils.moveFocus(event))
                return
            BackKeys.handleBackKeyAction(event, released, function() { sheet.close() })
        }
        Keys.onPressed: (event) => keyEvent(event, false)
        Keys.onReleased: (event) => keyEvent(event, true)

        // Presses the sheet's content leaves alone (the list takes its own) drag its height.
        DragHandler {
            id: sizeDrag
            objectName: "sheetSizeDrag"
            enabled: sheet.resizable
            target: null
            xAxis.enabled: false
            property real startFraction: 0
            property bool dismissing: false
            onActiveChanged: {
                if (active) {
                    startFraction = sheet.shownFraction
                    dismissing = false
                } else if (dismissing) {
                    sheet.close()
                }
            }
            onTranslationChanged: {
                if (!active || !sheet.parent || sheet.parent.height <= 0) return
                const wanted = startFraction - translation.y / sheet.parent.height
                sheet.shownFraction = Math.max(sheet.minSizeFraction, Math.min(sheet.maxSizeFraction, wanted))
                dismissing = wanted < sheet.minSizeFraction - 0.1
            }
        }
        Rectangle {
            objectName: "sheetGrabBar"
            visible: sheet.resizable
            z: 1
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
            width: 32
            height: 4
            radius: 2
            color: MonoTokens.textMuted
            opacity: 0.5
        }
    }
}
