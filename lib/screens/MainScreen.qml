import QtQuick
import QtQuick.Controls.Basic
import Orbel

// The application shell after start-up: the side rail with the tab set in force (five tabs
// online, Downloads and Settings offline), the connection state, and the selected tab's page.
Rectangle {
    id: screen
    objectName: "mainScreen"

    // Set by whoever opens it: the first connected server's client, or offline without one.
    property var client: null
    property bool isOfflineMode: false

    readonly property alias state: controller
    color: Theme.background

    MainScreenState {
        id: controller
        client: screen.client
        isOfflineMode: screen.isOfflineMode
    }

    Rectangle {
        id: rail
        objectName: "sideRail"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 232
        color: Theme.background

        Rectangle {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: Theme.theme.divider.thickness
            color: Theme.theme.divider.color
        }

        Row {
            id: brand
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 28
            anchors.leftMargin: 24
            spacing: 10

            OrbelMark {
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Translations.t.app.title
                color: Theme.theme.appBar.titleStyle.color
                font.pixelSize: 20
                font.weight: Font.Bold
                font.letterSpacing: Theme.theme.appBar.titleStyle.letterSpacing
            }
        }

        ListView {
            id: tabList
            objectName: "tabList"
            anchors.top: brand.bottom
            anchors.topMargin: 32
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            height: contentHeight
            interactive: false
            spacing: 4
            focus: true
            model: controller.tabs
            currentIndex: controller.currentIndex
            keyNavigationEnabled: true
            onCurrentIndexChanged: controller.currentIndex = currentIndex

            delegate: Rectangle {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: ListView.isCurrentItem
                objectName: "tab_" + modelData.id
                width: ListView.view.width
                height: 44
                radius: height / 2
                color: selected ? MonoTokens.surface : (hover.hovered ? Qt.rgba(MonoTokens.text.r, MonoTokens.text.g, MonoTokens.text.b, 0.05) : "transparent")
                border.width: selected ? 1 : 0
                border.color: MonoTokens.border
                Behavior on color { ColorAnimation { duration: MonoTokens.durationFast } }

                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    color: MonoTokens.text
                    opacity: tab.selected ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: MonoTokens.durationFast } }
                }

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: Translations.t.navigation[tab.modelData.id]
                    color: tab.selected ? MonoTokens.text : MonoTokens.textMuted
                    font.pixelSize: 14
                    font.weight: tab.selected ? Font.DemiBold : Font.Medium
                }

                HoverHandler { id: hover }
                TapHandler { onTapped: controller.currentIndex = tab.index }
            }
        }

        // The connection: the server the shell works with, or offline.
        Rectangle {
            id: connection
            objectName: "connectionState"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            // Grows with a longer offline text (some languages need three lines).
            height: Math.max(56, serverNameText.implicitHeight + 24)
            radius: MonoTokens.radiusMd
            color: MonoTokens.surface
            border.width: 1
            border.color: MonoTokens.border

            StatusDot {
                id: dot
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                online: !controller.isOfflineMode && controller.onlineServerCount > 0
            }

            Text {
                id: serverNameText
                objectName: "serverName"
                anchors.left: dot.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                // Offline means no server could be reached.
                text: controller.isOfflineMode ? Translations.t.errors.connectionFailed : controller.serverName
                color: controller.isOfflineMode ? MonoTokens.textMuted : MonoTokens.text
                font.pixelSize: controller.isOfflineMode ? 12 : 13
                font.weight: controller.isOfflineMode ? Font.Medium : Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }

    Item {
        id: page
        objectName: "tabPage"
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Text {
            id: pageTitle
            objectName: "pageTitle"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.leftMargin: 40
            anchors.topMargin: 32
            text: Translations.t.navigation[controller.currentTabId]
            color: MonoTokens.text
            font.pixelSize: 30
            font.weight: Font.Bold
            font.letterSpacing: -0.5
        }

        // Offline, the downloads page says when there is nothing to watch yet.
        Column {
            objectName: "emptyDownloads"
            anchors.centerIn: parent
            spacing: 8
            visible: controller.currentTabId === "downloads" && DownloadProvider.loaded && DownloadProvider.count === 0

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                radius: 32
                color: MonoTokens.surface
                border.width: 1
                border.color: MonoTokens.border
                Rectangle {
                    anchors.centerIn: parent
                    width: 22
                    height: 3
                    radius: 1.5
                    color: MonoTokens.textMuted
                    anchors.verticalCenterOffset: 9
                }
                Canvas {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: -3
                    width: 22
                    height: 20
                    property color stroke: MonoTokens.textMuted
                    onStrokeChanged: requestPaint()
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = stroke
                        ctx.lineWidth = 3
                        ctx.lineCap = "round"
                        ctx.lineJoin = "round"
                        ctx.beginPath()
                        ctx.moveTo(11, 2); ctx.lineTo(11, 15)
                        ctx.moveTo(5, 10); ctx.lineTo(11, 16); ctx.lineTo(17, 10)
                        ctx.stroke()
                    }
                }
            }
            Item { width: 1; height: 8 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Translations.t.downloads.noDownloads
                color: MonoTokens.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Translations.t.downloads.noDownloadsDescription
                color: MonoTokens.textMuted
                font.pixelSize: 14
            }
        }

        // Online, home shows the server the shell is connected to.
        Rectangle {
            objectName: "serverCard"
            visible: controller.currentTabId === "home"
            anchors.left: parent.left
            anchors.top: pageTitle.bottom
            anchors.leftMargin: 40
            anchors.topMargin: 24
            width: Math.min(parent.width - 80, 420)
            height: 88
            radius: Theme.theme.card.radius
            color: Theme.theme.card.color
            border.width: 1
            border.color: MonoTokens.border

            StatusDot {
                id: cardDot
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                online: controller.onlineServerCount > 0
            }
            Text {
                anchors.left: cardDot.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: controller.serverName
                color: MonoTokens.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }
}
