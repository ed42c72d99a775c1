import QtQuick
import Orbel

// A narrow strip of "#" and A to Z beside a title-sorted grid: tap or drag to a letter, or move
// with Up and Down and jump with select. It only asks the owner to jump (onJump with the first
// item index of the letter); letters without items do nothing.
FocusScope {
    id: bar

    property var firstCharacters: []
    property int currentIndex: 0
    // function(index), function(), function()
    property var onJump: null
    property var onNavigateLeft: null
    property var onBack: null

    property int focusedLetter: 0
    readonly property bool hasFocus: activeFocus
    readonly property int currentLetter: jumpIndex.currentLetterIndex(currentIndex)
    readonly property real slot: height / 27

    width: 28

    AlphaJumpIndex { id: jumpIndex; firstCharacters: bar.firstCharacters }

    onActiveFocusChanged: if (activeFocus) focusedLetter = currentLetter

    function jumpTo(letterIndex) {
        const start = jumpIndex.startIndex(jumpIndex.letters[letterIndex])
        if (start >= 0 && typeof onJump === "function") onJump(start)
    }
    function letterAt(y) { return Math.max(0, Math.min(26, Math.floor(y / height * 27))) }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(Theme.colorScheme.surface.r, Theme.colorScheme.surface.g, Theme.colorScheme.surface.b, 0.7)
    }

    Repeater {
        model: jumpIndex.letters
        delegate: Item {
            required property string modelData
            required property int index
            readonly property bool focusedHere: bar.hasFocus && bar.focusedLetter === index
            readonly property bool currentHere: !bar.hasFocus && bar.currentLetter === index
            readonly property bool available: !!indexAvailable[index]
            readonly property var indexAvailable: bar.availableFlags
            objectName: "letter_" + modelData
            y: index * bar.slot
            width: bar.width
            height: bar.slot
            Rectangle {
                anchors.centerIn: parent
                width: 22; height: 22; radius: 11
                visible: parent.focusedHere || parent.currentHere
                color: parent.focusedHere ? Theme.colorScheme.primary
                     : Qt.rgba(Theme.colorScheme.primary.r, Theme.colorScheme.primary.g, Theme.colorScheme.primary.b, 0.3)
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: parent.modelData
                font.pixelSize: 10
                font.weight: parent.focusedHere || parent.currentHere ? Font.Bold : Font.Normal
                color: parent.focusedHere ? Theme.colorScheme.onPrimary
                     : parent.currentHere ? Theme.colorScheme.primary
                     : Qt.rgba(Theme.colorScheme.onSurface.r, Theme.colorScheme.onSurface.g,
                               Theme.colorScheme.onSurface.b, parent.available ? 1 : 0.25)
            }
        }
    }
    readonly property var availableFlags: jumpIndex.available

    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => {
            bar.focusedLetter = bar.letterAt(mouse.y)
            bar.jumpTo(bar.focusedLetter)
        }
        onPositionChanged: (mouse) => {
            const letter = bar.letterAt(mouse.y)
            if (pressed && letter !== bar.focusedLetter) {
                bar.focusedLetter = letter
                bar.jumpTo(letter)
            }
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Up) {
            focusedLetter = Math.max(0, focusedLetter - 1)
        } else if (event.key === Qt.Key_Down) {
            focusedLetter = Math.min(26, focusedLetter + 1)
        } else if (BackKeys.isSelectKey(event.key)) {
            jumpTo(focusedLetter)
        } else if (event.key === Qt.Key_Left) {
            if (typeof onNavigateLeft === "function") onNavigateLeft()
        } else if (BackKeys.isBackKey(event.key)) {
            BackKeys.handleBackKeyAction(event, false, function() {})
        } else {
            event.accepted = false
            return
        }
        event.accepted = true
    }
    // Back acts at its key-up, as everywhere: acting at the press moved the focus to the tab bar,
    // which then took the same press's release for a back of its own.
    Keys.onReleased: (event) => {
        if (BackKeys.isBackKey(event.key))
            BackKeys.handleBackKeyAction(event, true, function() { if (typeof onBack === "function") onBack() })
    }
}
