import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The band over the top of the home page: the title, refresh, watch together and the current
// home user's avatar with the account menu (switch profile, logout). The three buttons are one
// keyboard row; down leads to the carousel, left from refresh to the side rail.
FocusScope {
    id: appBar
    objectName: "homeAppBar"

    required property HomeScreenState controller
    // function(action): the page carries out "hero" and "sidebar".
    property var onNavigate: null

    implicitHeight: row.height + 32
    property string pendingChoice: ""
    // 0 over the carousel; towards 1 as the page scrolls content under the band, which then
    // turns into a solid bar of the page's colour with the theme's text colour, so nothing
    // scrolled shows through it.
    property real solid: 0
    readonly property color ink: Qt.rgba(1 + (MonoTokens.text.r - 1) * solid, 1 + (MonoTokens.text.g - 1) * solid,
                                         1 + (MonoTokens.text.b - 1) * solid, 1)

    function focusButton(name) {
        if (name === "refresh") refreshButton.forceActiveFocus()
        else if (name === "watchTogether") togetherButton.forceActiveFocus()
        else if (name === "user") userButton.forceActiveFocus()
    }
    function activate(name) {
        if (name === "refresh") appBar.controller.startLoadContent()
        else if (name === "watchTogether") appBar.controller.openWatchTogether()
        else if (name === "user") appBar.openMenu()
    }
    // "Switch Profile" is an entry only while the home has more than one user.
    function openMenu() {
        const multiple = UserProfileProvider.hasMultipleUsers()
        const listed = menu.count === 2
        if (multiple && !listed) menu.insertItem(0, appBar.switchItem)
        else if (!multiple && listed) menu.takeItem(0)
        menu.popup(userButton, 0, userButton.height)
        menu.currentIndex = 0
        menu.itemAt(0).forceActiveFocus()
    }
    // Select (Enter, gamepad A) chooses the entry with focus.
    // Select chooses an entry; back closes the menu at its key-up through the back-key
    // protocol, as the item menu does, so no half of the press is left for the page.
    function menuKey(entry, event) {
        if (BackKeys.isBackKey(event.key)) { BackKeys.handleBackKeyAction(event, false, function() {}); return }
        if (!BackKeys.isSelectKey(event.key)) return
        event.accepted = true
        entry.triggered()
    }
    function menuKeyUp(event) {
        if (BackKeys.isBackKey(event.key)) BackKeys.handleBackKeyAction(event, true, function() { menu.close() })
    }
    property MenuItem switchItem: MenuItem {
        id: switchEntry
        objectName: "switchProfileItem"
        height: 48
        contentItem: AccountMenuEntry { glyph: 0xEA21; label: Translations.t.discover.switchProfile }
        background: AccountMenuHighlight { shown: switchEntry.highlighted || switchEntry.activeFocus }
        onTriggered: appBar.pendingChoice = "switch_profile"
        Keys.onPressed: (event) => appBar.menuKey(switchEntry, event)
        Keys.onReleased: (event) => appBar.menuKeyUp(event)
    }
    function handleKey(name, event) {
        const action = appBar.controller.appBarKeyAction(name, event.key)
        if (action === "") return
        event.accepted = true
        if (action === "activate") appBar.activate(name)
        else if (action === "refresh" || action === "watchTogether" || action === "user") appBar.focusButton(action)
        else if (action !== "none" && typeof appBar.onNavigate === "function") appBar.onNavigate(action)
    }

    Connections {
        target: appBar.controller
        function onLogoutDismissed() { userButton.forceActiveFocus() }
    }

    Rectangle {
        objectName: "homeAppBarSolid"
        anchors.fill: parent
        color: Theme.background
        opacity: appBar.solid
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: MonoTokens.border }
    }
    Rectangle {
        anchors.fill: parent
        opacity: 1 - appBar.solid
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 0.3; color: Qt.rgba(0, 0, 0, 0.5) }
            GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.3) }
            GradientStop { position: 0.7; color: Qt.rgba(0, 0, 0, 0.1) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0) }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "homeTitle"
        x: 16
        anchors.verticalCenter: row.verticalCenter
        text: Translations.t.discover.title
        color: appBar.ink
        font.pixelSize: Theme.textTheme.titleLarge.pixelSize
        font.weight: Font.Bold
    }

    Row {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 16
        height: 40
        spacing: 4

        AppBarIconButton {
            id: refreshButton
            objectName: "homeRefreshButton"
            ink: appBar.ink
            glyph: 0xE5D5
            onClicked: appBar.activate("refresh")
            Keys.onPressed: (event) => appBar.handleKey("refresh", event)
        }
        AppBarIconButton {
            id: togetherButton
            objectName: "homeWatchTogetherButton"
            readonly property bool active: WatchTogetherProvider.hasLiveSession
            glyph: 0xEA21
            filled: active
            ink: appBar.ink
            glyphColor: active ? Theme.colorScheme.primary : appBar.ink
            ToolTip.visible: hovered
            ToolTip.text: Translations.t.watchTogether.title
            onClicked: appBar.activate("watchTogether")
            Keys.onPressed: (event) => appBar.handleKey("watchTogether", event)
            Rectangle {
                objectName: "participantBadge"
                readonly property int participants: WatchTogetherProvider.participantCount
                visible: togetherButton.active && participants > 1
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 6
                anchors.rightMargin: 6
                width: Math.max(14, badgeText.implicitWidth + 6)
                height: 14
                radius: 7
                color: Theme.colorScheme.primary
                Text {
                    textFormat: Text.PlainText
                    id: badgeText
                    anchors.centerIn: parent
                    text: parent.participants
                    color: Theme.colorScheme.onPrimary
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
            }
        }
        AppBarIconButton {
            id: userButton
            objectName: "homeUserButton"
            ink: appBar.ink
            glyph: UserProfileProvider.currentUserUuid.length > 0 ? 0 : 0xF20B
            glyphSize: 32
            onClicked: appBar.openMenu()
            Keys.onPressed: (event) => appBar.handleKey("user", event)
            UserAvatarWidget {
                visible: UserProfileProvider.currentUserUuid.length > 0
                anchors.centerIn: parent
                size: 32
                user: UserProfileProvider.currentUser
            }
        }
    }

    Menu {
        id: menu
        objectName: "accountMenu"
        closePolicy: Popup.CloseOnPressOutside
        // The theme's surface (the toolkit's own panel is white in every theme).
        background: Rectangle {
            implicitWidth: 200
            color: Theme.colorScheme.surface
            radius: MonoTokens.radiusSm
            border.width: 1
            border.color: MonoTokens.border
        }
        MenuItem {
            id: logoutEntry
            objectName: "logoutItem"
            height: 48
            contentItem: AccountMenuEntry { glyph: 0xE9BA; mirrored: true; label: Translations.t.discover.logout }
            background: AccountMenuHighlight { shown: logoutEntry.highlighted || logoutEntry.activeFocus }
            onTriggered: appBar.pendingChoice = "logout"
            Keys.onPressed: (event) => appBar.menuKey(logoutEntry, event)
            Keys.onReleased: (event) => appBar.menuKeyUp(event)
        }
        // The choice runs once the menu has gone, so what it opens keeps the focus.
        onClosed: {
            BackKeys.suppressAfterClose()
            userButton.forceActiveFocus()
            const choice = appBar.pendingChoice
            appBar.pendingChoice = ""
            if (choice === "switch_profile") appBar.controller.openProfiles()
            else if (choice === "logout") appBar.controller.logout(appBar)
        }
    }

    component AccountMenuHighlight: Rectangle {
        property bool shown: false
        implicitHeight: 48
        color: shown ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.12) : "transparent"
    }
    component AccountMenuEntry: Row {
        property int glyph: 0
        property string label: ""
        property bool mirrored: false
        spacing: 8
        AppIcon { icon: parent.glyph; size: 20; color: MonoTokens.text; mirrorInRtl: parent.mirrored; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            color: MonoTokens.text
            font.pixelSize: 14
        }
    }
}
