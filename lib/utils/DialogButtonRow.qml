import QtQuick

// The buttons at the foot of a dialog: left and right move the focus between the shown,
// enabled ones in the order they are drawn (a right-to-left row too); at either end it stays.
Row {
    id: row

    function buttons() {
        const found = []
        for (let i = 0; i < children.length; ++i) {
            const b = children[i]
            if (b.visible && b.enabled && b.focusPolicy !== undefined && b.focusPolicy !== Qt.NoFocus) found.push(b)
        }
        found.sort((a, b) => a.x - b.x)
        return found
    }
    // Focuses the first button drawn (the last with `fromEnd`); false when none is shown.
    function focusFirst(fromEnd) {
        const list = buttons()
        if (list.length === 0) return false
        list[fromEnd ? list.length - 1 : 0].forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function step(delta) {
        const list = buttons()
        const at = list.findIndex(b => b.activeFocus)
        if (at < 0) return false
        const next = list[at + delta]
        if (next) next.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    Keys.onLeftPressed: (event) => { event.accepted = step(-1) }
    Keys.onRightPressed: (event) => { event.accepted = step(1) }
}
