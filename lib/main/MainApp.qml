import QtQuick
import Orbel

// The application shell under the shared state holders: the theme in force, the navigator's
// page stack (first route: the first screen) and the notice host above every page. The locale
// scope (Translations) and the input-mode tracker cover all of it.
Item {
    id: app

    Rectangle {
        anchors.fill: parent
        visible: !(Navigator.currentPage && Navigator.currentPage.seeThrough === true)  // the player's video shows through
        color: Theme.background
    }

    PageStack {
        id: stack
        objectName: "navigatorStack"
        anchors.fill: parent
        focus: true
        shortDuration: MonoTokens.durationMedium
        longDuration: MonoTokens.durationSlow

        // The navigator drives the stack through these.
        function pushPage(component, properties) { return stack.push(component, properties) }
        // The first screen gives way at once: nothing on it to fade from but the splash, and the
        // screen the user came for should be there as soon as it can.
        function replacePage(component, properties) {
            const fromSetup = currentItem && currentItem.objectName === "setupScreen"
            return stack.replace(component, properties, fromSetup ? PageStack.Immediate : PageStack.Transition)
        }
        function resetPages(component, properties) { return stack.reset(component, properties) }
        function popPage() { stack.pop(); return null }

        // Arrows no view took move focus to the nearest focus stop in their direction.
        Keys.onPressed: (event) => FocusUtils.moveFocus(event)

        // The first screen after the splash is in place (at once, or after a transition):
        // start-up is over.
        function settleStartup() {
            if (!busy && currentItem && currentItem.objectName !== "setupScreen")
                AppStartup.firstScreenSettled(stack)
        }
        onBusyChanged: settleStartup()
        onCurrentItemChanged: settleStartup()

        Component.onCompleted: Navigator.attach(stack)
    }

    NoticeHost {
        objectName: "noticeHost"
        anchors.fill: parent
    }
}
