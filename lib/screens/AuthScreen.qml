import QtQuick
import Orbel

// The sign-in screen: links the application to a Plex account with a PIN, through the sign-in
// page in the browser or a QR code for another device. Wide windows show the logo beside the
// current view, narrow ones above it.
FocusScope {
    id: screen
    objectName: "authScreen"

    readonly property bool wide: width >= 900
    readonly property real boxWidth: Math.min(wide ? 800 : 400, width - 48)
    readonly property real qrSize: wide ? 300 : 200
    readonly property alias controller: controller

    AuthScreenController {
        id: controller
        objectName: "authController"
        onStateChanged: screen.focusCurrentView()
    }

    // The account client (which stores a new client identifier on a first run) is made once the
    // screen has been drawn: nothing on the screen waits for it, and a button pressed before
    // then waits for it itself.
    Component.onCompleted: {
        FocusUtils.afterNextFrame(screen, () => controller.start())
        focusCurrentView()
    }
    // Once in place, again: the page it replaced (the main screen after a sign-out) may have
    // taken the keys back while it faded out, and left them on the stack as it went. Entered
    // by keys, the first button then shows its ring before the next key.
    PageStack.onActivated: focusCurrentView()

    function focusCurrentView() {
        if (controller.currentView === "start") {
            signInButton.forceActiveFocus()
            return
        }
        const view = controller.currentView === "qr" ? qrView : waitingView
        view.active = true
        view.item.retryButton.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // A view made the first time it is shown and kept after; hidden while another shows.
    component MadeWhenShown: Loader {
        property bool shown: false
        active: false
        visible: shown
        onShownChanged: if (shown) active = true
        Component.onCompleted: if (shown) active = true
    }

    // The logo and the application's name.
    component Brand: Column {
        spacing: 20
        AssetImage {
            objectName: "logo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            source: "qrc:/orbel/assets/orbel_stream.png"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "appName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Translations.t.app.title
            color: Theme.textTheme.headlineMedium.color
            font.pixelSize: Theme.textTheme.headlineMedium.pixelSize
            font.weight: Font.Bold
        }
    }

    Item {
        id: box
        objectName: "authBox"
        anchors.horizontalCenter: parent.horizontalCenter
        width: screen.boxWidth
        height: parent.height

        // Wide layout: the brand on the left half, the current view on the right.
        Brand {
            id: wideBrand
            visible: screen.wide
            anchors.verticalCenter: parent.verticalCenter
            x: (box.width / 2 - width) / 2
        }

        Flickable {
            id: scroller
            objectName: "authScroller"
            x: screen.wide ? box.width / 2 : 0
            width: screen.wide ? box.width / 2 : box.width
            height: box.height
            contentWidth: width
            contentHeight: Math.max(content.implicitHeight + 64, height)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: content
                // Room for the focus decoration, which the scroller would cut.
                x: 8
                width: scroller.width - 16
                y: Math.max(32, (scroller.height - implicitHeight) / 2)
                spacing: 40

                Brand {
                    visible: !screen.wide
                    anchors.horizontalCenter: parent.horizontalCenter
                }

                Item {
                    id: views
                    width: parent.width
                    implicitHeight: controller.currentView === "start" ? startView.implicitHeight
                                  : controller.currentView === "qr" ? qrView.implicitHeight
                                  : waitingView.implicitHeight

                    Column {
                        id: startView
                        objectName: "startView"
                        visible: controller.currentView === "start"
                        width: parent.width
                        spacing: 14

                        FilledButton {
                            id: signInButton
                            objectName: "signInButton"
                            width: parent.width
                            text: Translations.t.auth.signInWithPlex
                            onClicked: controller.signInWithPlex()
                            KeyNavigation.down: qrButton
                        }
                        OutlinedButton {
                            id: qrButton
                            objectName: "qrButton"
                            width: parent.width
                            text: Translations.t.auth.showQRCode
                            onClicked: controller.showQRCode()
                            KeyNavigation.up: signInButton
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "errorText"
                            visible: controller.errorText.length > 0
                            width: parent.width
                            topPadding: 10
                            text: controller.errorText
                            color: Theme.colorScheme.error
                            font.pixelSize: Theme.textTheme.bodyMedium.pixelSize
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                    }

                    // The waiting and QR code views are made the first time they show (a sign-in
                    // that never gets there never pays for them) and kept after.
                    MadeWhenShown {
                        id: waitingView
                        objectName: "waitingView"
                        shown: controller.currentView === "waiting"
                        width: parent.width
                        sourceComponent: Column {
                            property alias retryButton: waitingRetry
                            spacing: 24

                            ProgressRing {
                                objectName: "progress"
                                anchors.horizontalCenter: parent.horizontalCenter
                                running: waitingView.visible
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "waitingText"
                                width: parent.width
                                text: Translations.t.auth.waitingForAuth
                                color: MonoTokens.text
                                font.pixelSize: Theme.textTheme.bodyLarge.pixelSize
                                lineHeight: 1.3
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                            }
                            OutlinedButton {
                                id: waitingRetry
                                objectName: "retryButton"
                                width: parent.width
                                text: Translations.t.auth.retry
                                onClicked: controller.retryAuthentication()
                            }
                        }
                    }

                    MadeWhenShown {
                        id: qrView
                        objectName: "qrView"
                        shown: controller.currentView === "qr"
                        width: parent.width
                        sourceComponent: Column {
                            property alias retryButton: qrRetry
                            spacing: 24

                            Text {
                                textFormat: Text.PlainText
                                objectName: "qrText"
                                width: parent.width
                                text: Translations.t.auth.scanQRToSignIn
                                color: MonoTokens.text
                                font.pixelSize: Theme.textTheme.titleMedium.pixelSize + 2
                                font.weight: Theme.textTheme.titleMedium.weight
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                            }
                            QrCodeView {
                                id: qrCode
                                objectName: "qrCode"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: screen.qrSize
                                height: screen.qrSize
                                content: controller.qrAddress
                                radius: MonoTokens.radiusMd
                                quietMargin: 10

                                // A hairline keeps the white square apart from a light page.
                                Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: -1
                                    radius: MonoTokens.radiusMd + 1
                                    color: "transparent"
                                    border.width: 1
                                    border.color: MonoTokens.border
                                }
                            }
                            OutlinedButton {
                                id: qrRetry
                                objectName: "qrRetryButton"
                                width: parent.width
                                text: Translations.t.auth.retry
                                onClicked: controller.retryAuthentication()
                            }
                        }
                    }
                }
            }
        }
    }
}
