import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orbel

// Watch together: without a session, create one (after choosing who controls playback) or join
// one with its code; in a session, its code (a press copies it), the control mode, the
// participants and the button that ends or leaves it. A guest in a session gets no back button,
// though the back key still closes the page; leaving the page never leaves the session.
FocusedScrollScaffold {
    id: page
    objectName: "watchTogetherScreen"

    readonly property alias controller: ctl
    readonly property bool live: ctl.inSession
    readonly property color amber: "#FFC107"
    readonly property color errorColor: Notices.errorColor()

    title: Translations.t.watchTogether.title
    showBackButton: ctl.canLeavePage

    WatchTogetherScreenState { id: ctl }

    function focusDefault() {
        if (page.live) leaveButton.forceActiveFocus(Qt.TabFocusReason)
        else if (ctl.relayConfigured) createButton.forceActiveFocus(Qt.TabFocusReason)
        else page.forceActiveFocus(Qt.TabFocusReason)
    }
    onLiveChanged: Qt.callLater(focusDefault)
    Component.onCompleted: Qt.callLater(focusDefault)

    // --- Not in a session
    Item {
        objectName: "notInSessionView"
        visible: !page.live
        width: parent.width
        height: visible ? Math.max(page.flickable.height, startColumn.implicitHeight + 48) : 0

        Column {
            id: startColumn
            anchors.centerIn: parent
            width: Math.min(400, parent.width - 48)
            spacing: 16

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: 0xEA21
                size: 72
                color: Theme.colorScheme.primary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: Translations.t.watchTogether.title
                color: MonoTokens.text
                font.pixelSize: Theme.textTheme.headlineSmall ? Theme.textTheme.headlineSmall.pixelSize : 24
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: Translations.t.watchTogether.description
                color: MonoTokens.textMuted
                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            Text {
                textFormat: Text.PlainText
                objectName: "notSetUpText"
                visible: !ctl.relayConfigured
                width: parent.width
                text: Translations.t.watchTogether.notSetUp
                color: MonoTokens.text
                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            FilledButton {
                id: createButton
                objectName: "createSessionButton"
                visible: ctl.relayConfigured
                width: parent.width
                iconGlyph: ctl.creating ? 0 : 0xE145
                text: ctl.creating ? Translations.t.watchTogether.creating : Translations.t.watchTogether.createSession
                enabled: !ctl.creating && !ctl.joining
                onClicked: modeDialog.open()
                Keys.onDownPressed: joinButton.forceActiveFocus(Qt.TabFocusReason)
                ProgressRing {
                    visible: ctl.creating
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18
                    strokeWidth: 2
                    color: Theme.theme.button.foreground
                }
            }
            OutlinedButton {
                id: joinButton
                objectName: "joinSessionButton"
                visible: ctl.relayConfigured
                width: parent.width
                text: ctl.joining ? Translations.t.watchTogether.joining : Translations.t.watchTogether.joinSession
                enabled: !ctl.creating && !ctl.joining
                onClicked: joinDialog.openEmpty()
                Keys.onUpPressed: createButton.forceActiveFocus(Qt.TabFocusReason)
                ProgressRing {
                    visible: ctl.joining
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18
                    strokeWidth: 2
                }
            }
        }
    }

    // --- In a session
    Item {
        objectName: "sessionView"
        visible: page.live
        width: parent.width
        height: visible ? sessionColumn.implicitHeight + 48 : 0

        Column {
            id: sessionColumn
            y: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(600, parent.width - 48)
            spacing: 16

            Rectangle {
                width: parent.width
                height: sessionCard.implicitHeight + 32
                radius: MonoTokens.radiusLg
                color: Theme.colorScheme.surface
                border.width: 1
                border.color: MonoTokens.border

                Column {
                    id: sessionCard
                    x: 20
                    y: 16
                    width: parent.width - 40
                    spacing: 12

                    Row {
                        spacing: 16
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: ctl.isHost ? 0xE7EF : 0xE157
                            size: 32
                            color: Theme.colorScheme.primary
                        }
                        Column {
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                objectName: "sessionHeading"
                                text: ctl.isHost ? Translations.t.watchTogether.hostingSession : Translations.t.watchTogether.inSession
                                color: MonoTokens.text
                                font.pixelSize: Theme.textTheme.titleLarge ? Theme.textTheme.titleLarge.pixelSize : 20
                                font.weight: Font.Bold
                            }
                            // The whole row copies the code.
                            Rectangle {
                                id: codeRow
                                objectName: "sessionCodeRow"
                                readonly property bool showFocus: activeFocus && InputModeTracker.isKeyboardMode
                                width: codeContent.implicitWidth + 16
                                height: codeContent.implicitHeight + 8
                                x: -8
                                radius: 8
                                color: codeMouse.containsMouse || showFocus
                                       ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.08) : "transparent"
                                activeFocusOnTab: true
                                Keys.onPressed: (event) => {
                                    if (BackKeys.isSelectKey(event.key)) {
                                        event.accepted = true
                                        if (!event.isAutoRepeat) ctl.copySessionCode()
                                    }
                                }
                                Keys.onDownPressed: leaveButton.forceActiveFocus(Qt.TabFocusReason)
                                FocusRing { shown: codeRow.showFocus; cornerRadius: codeRow.radius }
                                Row {
                                    id: codeContent
                                    x: 8
                                    y: 4
                                    spacing: 8
                                    Text {
                                        objectName: "sessionCodeText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: Translations.t.watchTogether.sessionCode + ": " + ctl.sessionCode
                                        textFormat: Text.PlainText
                                        color: MonoTokens.textMuted
                                        font.family: "monospace"
                                        font.pixelSize: 14
                                    }
                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: 0xE14D
                                        size: 16
                                        color: MonoTokens.textMuted
                                    }
                                }
                                MouseArea {
                                    id: codeMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: ctl.copySessionCode()
                                }
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: MonoTokens.border }
                    Row {
                        spacing: 12
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: ctl.anyoneControls ? 0xE898 : 0xE897
                            size: 20
                            color: MonoTokens.textMuted
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "controlModeText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.anyoneControls ? Translations.t.watchTogether.anyoneCanControl
                                                     : Translations.t.watchTogether.hostControlsPlayback
                            color: MonoTokens.text
                            font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                        }
                    }
                    // What went wrong with the session (the host left, the relay was lost).
                    Row {
                        visible: ctl.errorMessage.length > 0
                        spacing: 12
                        width: parent.width
                        AppIcon {
                            id: errorIcon
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE000
                            size: 20
                            color: page.errorColor
                        }
                        Text {
                            objectName: "sessionErrorText"
                            width: parent.width - errorIcon.width - 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.errorMessage
                            textFormat: Text.PlainText
                            color: page.errorColor
                            font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: participantsColumn.implicitHeight + 32
                radius: MonoTokens.radiusLg
                color: Theme.colorScheme.surface
                border.width: 1
                border.color: MonoTokens.border

                Column {
                    id: participantsColumn
                    x: 20
                    y: 16
                    width: parent.width - 40
                    spacing: 8

                    Text {
                        textFormat: Text.PlainText
                        objectName: "participantsHeading"
                        text: Translations.t.watchTogether.participants + " (" + ctl.participants.length + ")"
                        color: MonoTokens.text
                        font.pixelSize: Theme.textTheme.titleMedium.pixelSize
                        font.weight: Font.Bold
                    }
                    Repeater {
                        model: ctl.participants
                        delegate: Item {
                            required property var modelData
                            required property int index
                            objectName: "participant_" + index
                            width: participantsColumn.width
                            height: 40
                            AppIcon {
                                id: personIcon
                                anchors.verticalCenter: parent.verticalCenter
                                icon: modelData.isHost ? 0xE838 : 0xE7FD
                                size: 22
                                color: modelData.isHost ? page.amber : MonoTokens.textMuted
                            }
                            Text {
                                id: nameText
                                objectName: "participantName"
                                anchors.left: personIcon.right
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - 140)
                                // Peers choose their own names: never read as markup.
                                text: modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: MonoTokens.text
                                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                            }
                            Rectangle {
                                id: hostBadge
                                objectName: "hostBadge"
                                visible: modelData.isHost
                                anchors.left: nameText.right
                                anchors.leftMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: badgeText.implicitWidth + 12
                                height: 20
                                radius: 10
                                color: Qt.rgba(page.amber.r, page.amber.g, page.amber.b, 0.2)
                                Text {
                                    textFormat: Text.PlainText
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: Translations.t.watchTogether.host
                                    color: page.amber
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                }
                            }
                            ProgressRing {
                                objectName: "participantBuffering"
                                visible: modelData.isBuffering
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                size: 16
                                strokeWidth: 2
                            }
                        }
                    }
                }
            }

            OutlinedButton {
                id: leaveButton
                objectName: "leaveSessionButton"
                width: parent.width
                tint: page.errorColor
                iconGlyph: ctl.isHost ? 0xE5CD : 0xE9BA
                text: ctl.isHost ? Translations.t.watchTogether.endSession : Translations.t.watchTogether.leaveSession
                onClicked: confirmDialog.open()
                Keys.onUpPressed: codeRow.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    // --- Dialogs

    // The frame the page's three dialogs share: a modal card over the dimmed page.
    component PageDialog: Popup {
        id: frame
        default property alias body: frameContent.data
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 48)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24
        background: Rectangle {
            color: Theme.colorScheme.surface
            radius: 20
            border.width: 1
            border.color: MonoTokens.border
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32) }
        contentItem: FocusScope {
            implicitHeight: frameContent.implicitHeight
            Column {
                id: frameContent
                width: parent.width
                spacing: 16
            }
        }
        // A dialog closed on a back key-down: its release must not close the page too.
        onClosed: {
            BackKeys.suppressAfterClose()
            Qt.callLater(page.focusDefault)
        }
    }

    component DialogTitle: Text {
        textFormat: Text.PlainText
        objectName: "dialogTitle"
        width: parent ? parent.width : 0
        color: MonoTokens.text
        font.pixelSize: 20
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    component DialogText: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        color: MonoTokens.textMuted
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
    }

    PageDialog {
        id: modeDialog
        objectName: "controlModeDialog"
        onOpened: anyoneButton.forceActiveFocus(Qt.TabFocusReason)

        DialogTitle { text: Translations.t.watchTogether.controlMode }
        DialogText { text: Translations.t.watchTogether.controlModeQuestion }
        Row {
            anchors.right: parent.right
            spacing: 4
            MonoTextButton {
                id: modeCancel
                objectName: "modeCancelButton"
                text: Translations.t.common.cancel
                onClicked: modeDialog.close()
                Keys.onRightPressed: hostOnlyButton.forceActiveFocus(Qt.TabFocusReason)
            }
            MonoTextButton {
                id: hostOnlyButton
                objectName: "hostOnlyButton"
                text: Translations.t.watchTogether.hostOnly
                onClicked: { modeDialog.close(); ctl.createSession(0) }
                Keys.onLeftPressed: modeCancel.forceActiveFocus(Qt.TabFocusReason)
                Keys.onRightPressed: anyoneButton.forceActiveFocus(Qt.TabFocusReason)
            }
            MonoTextButton {
                id: anyoneButton
                objectName: "anyoneButton"
                text: Translations.t.watchTogether.anyone
                labelColor: Theme.colorScheme.primary
                onClicked: { modeDialog.close(); ctl.createSession(1) }
                Keys.onLeftPressed: hostOnlyButton.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    PageDialog {
        id: confirmDialog
        objectName: "leaveConfirmDialog"
        onOpened: confirmCancel.forceActiveFocus(Qt.TabFocusReason)

        DialogTitle {
            text: ctl.isHost ? Translations.t.watchTogether.endSessionQuestion : Translations.t.watchTogether.leaveSessionQuestion
        }
        DialogText {
            text: ctl.isHost ? Translations.t.watchTogether.endSessionConfirm : Translations.t.watchTogether.leaveSessionConfirm
        }
        Row {
            anchors.right: parent.right
            spacing: 4
            MonoTextButton {
                id: confirmCancel
                objectName: "confirmCancelButton"
                text: Translations.t.common.cancel
                onClicked: confirmDialog.close()
                Keys.onRightPressed: confirmLeave.forceActiveFocus(Qt.TabFocusReason)
            }
            FilledButton {
                id: confirmLeave
                objectName: "confirmLeaveButton"
                anchors.verticalCenter: parent.verticalCenter
                height: confirmCancel.height
                text: ctl.isHost ? Translations.t.watchTogether.end : Translations.t.watchTogether.leave
                fillColor: Theme.colorScheme.error
                labelColor: Theme.colorScheme.onError
                onClicked: { confirmDialog.close(); ctl.leaveSession() }
                Keys.onLeftPressed: confirmCancel.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    PageDialog {
        id: joinDialog
        objectName: "joinDialog"
        width: Math.min(400, (parent ? parent.width : 400) - 48)

        property string error: ""

        function openEmpty() {
            codeField.text = ""
            joinDialog.error = ""
            joinDialog.open()
        }
        function tryJoin() {
            const problem = ctl.validateCode(codeField.text)
            joinDialog.error = problem
            if (problem.length > 0) {
                codeField.forceActiveFocus(Qt.TabFocusReason)
                return
            }
            const code = codeField.text.toUpperCase()
            joinDialog.close()
            ctl.joinSession(code)
        }
        onOpened: codeField.forceActiveFocus(Qt.TabFocusReason)

        Item {
            width: parent.width
            height: Math.max(joinTitle.implicitHeight, closeButton.height)
            AppIcon {
                id: joinIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xEA21
                size: 24
                color: Theme.colorScheme.primary
            }
            DialogTitle {
                id: joinTitle
                anchors.left: joinIcon.right
                anchors.leftMargin: 12
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                width: undefined
                text: Translations.t.watchTogether.joinWatchSession
            }
            SheetIconButton {
                id: closeButton
                objectName: "joinCloseButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: 0xE5CD
                onActivated: () => joinDialog.close()
                Keys.onDownPressed: codeField.forceActiveFocus(Qt.TabFocusReason)
            }
        }

        Column {
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: Translations.t.watchTogether.sessionCode
                color: codeField.activeFocus ? Theme.colorScheme.primary : MonoTokens.textMuted
                font.pixelSize: 12
            }
            TextField {
                id: codeField
                objectName: "sessionCodeField"
                width: parent.width
                placeholderText: Translations.t.watchTogether.enterCodeHint
                placeholderTextColor: Theme.theme.input.hintColor
                color: MonoTokens.text
                selectionColor: MonoTokens.text
                selectedTextColor: MonoTokens.bg
                font.pixelSize: 16
                font.family: "monospace"
                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                leftPadding: Theme.theme.input.paddingHorizontal
                rightPadding: pasteButton.width + 8
                topPadding: Theme.theme.input.paddingVertical
                bottomPadding: Theme.theme.input.paddingVertical
                // Letters and digits only, upper-cased, as they are typed or pasted.
                onTextEdited: {
                    const kept = ctl.filterCode(text)
                    if (kept !== text) {
                        const at = Math.min(cursorPosition, kept.length)
                        text = kept
                        cursorPosition = at
                    }
                }
                Keys.onReturnPressed: joinDialog.tryJoin()
                Keys.onEnterPressed: joinDialog.tryJoin()
                Keys.onDownPressed: joinConfirm.forceActiveFocus(Qt.TabFocusReason)
                Keys.onUpPressed: closeButton.forceActiveFocus(Qt.TabFocusReason)
                Keys.onRightPressed: (event) => {
                    if (cursorPosition === length) pasteButton.forceActiveFocus(Qt.TabFocusReason)
                    else event.accepted = false
                }
                background: Rectangle {
                    radius: Theme.theme.input.radius
                    color: "transparent"
                    border.width: codeField.activeFocus ? 2 : 1
                    border.color: joinDialog.error.length > 0 ? page.errorColor
                                : codeField.activeFocus ? Theme.colorScheme.primary : Theme.theme.input.borderColor
                }
                SheetIconButton {
                    id: pasteButton
                    objectName: "pasteCodeButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: 0xE14F
                    ToolTip.visible: pasteHover.hovered || (activeFocus && InputModeTracker.isKeyboardMode)
                    ToolTip.text: Translations.t.watchTogether.pasteFromClipboard
                    onActivated: () => {
                        codeField.text = ctl.pastedCode(codeField.text)
                        codeField.cursorPosition = codeField.length
                    }
                    HoverHandler { id: pasteHover }
                    Keys.onLeftPressed: codeField.forceActiveFocus(Qt.TabFocusReason)
                    Keys.onDownPressed: joinConfirm.forceActiveFocus(Qt.TabFocusReason)
                    Keys.onUpPressed: closeButton.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "codeError"
                visible: joinDialog.error.length > 0
                width: parent.width
                text: joinDialog.error
                color: page.errorColor
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }

        DialogText { text: Translations.t.watchTogether.joinInstructions }

        FilledButton {
            id: joinConfirm
            objectName: "joinDialogButton"
            width: parent.width
            text: Translations.t.watchTogether.joinSession
            onClicked: joinDialog.tryJoin()
            Keys.onUpPressed: codeField.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
