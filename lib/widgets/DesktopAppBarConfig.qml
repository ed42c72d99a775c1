import QtQuick

// What a desktop top bar shows: the title (a text, or an Item shown in its place), the action
// items at the end, and whether the bar stays at the top while the page scrolls.
QtObject {
    property var title: ""
    property list<Item> actions
    property bool pinned: true
}
