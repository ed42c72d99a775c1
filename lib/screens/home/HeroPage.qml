import QtQuick
import Orbel

// One carousel page: the backdrop (TMDB's when known, else the server's), a gradient, and the
// item's logo or title, facts, summary and play button at the bottom left (centred when
// narrow).
Item {
    id: heroPage

    property var page: ({})
    property bool wide: true
    property real scrollOffset: 0
    // False while the page lies far from the view: no backdrop or logo is held.
    property bool keepsArtwork: true

    signal tapped()
    signal play()
    // The item menu, by right click or press and hold at (x, y) of the page.
    signal menuRequested(real x, real y)

    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: page.accessibleName || ""
    Accessible.description: page.accessibleHint || ""

    Rectangle {
        anchors.fill: parent
        color: Theme.colorScheme.surfaceContainerHighest
    }

    PlexOptimizedImage {
        id: backdrop
        objectName: "heroBackdrop"
        width: parent.width
        height: parent.height
        y: 0.3 * heroPage.scrollOffset
        serverId: heroPage.page.serverId || ""
        imagePath: heroPage.keepsArtwork ? heroPage.page.backdropUrl || heroPage.page.artPath || "" : ""
        imageType: heroPage.page.backdropUrl ? "art" : (heroPage.page.artKind || "art")
        fallbackIcon: 0
        cornerColor: "transparent"
        opacity: shown === "image" ? 1 : 0
        scale: shown === "image" ? 1.0 : 1.1
        Behavior on opacity { NumberAnimation { duration: 800; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 800; easing.type: Easing.OutCubic } }
    }

    Rectangle {
        width: parent.width
        height: parent.height + 4
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
            GradientStop { position: 0.3; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.3) }
            GradientStop { position: 0.5; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.7) }
            GradientStop { position: 0.65; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.95) }
            GradientStop { position: 0.75; color: Theme.background }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? heroPage.menuRequested(mouse.x, mouse.y)
                                                               : heroPage.tapped()
        onPressAndHold: (mouse) => heroPage.menuRequested(mouse.x, mouse.y)
    }

    Column {
        id: content
        x: heroPage.wide ? 40 : 24
        width: parent.width - x - (heroPage.wide ? 200 : 0) - 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: heroPage.wide ? 80 : 50
        spacing: 0

        readonly property color textColor: Theme.colorScheme.onSurface
        readonly property int align: heroPage.wide ? Text.AlignLeft : Text.AlignHCenter

        Item {
            id: logoBox
            visible: !!heroPage.page.clearLogo
            width: Math.min(400, content.width)
            height: 120
            anchors.horizontalCenter: heroPage.wide ? undefined : parent.horizontalCenter
            Image {
                id: logo
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: heroPage.wide ? Image.AlignLeft : Image.AlignHCenter
                verticalAlignment: Image.AlignBottom
                asynchronous: true
                sourceSize.width: Math.round(Math.max(200, Math.min(800, Screen.devicePixelRatio * 400)))
                source: logoBox.visible && heroPage.keepsArtwork ? ArtworkSource.source(heroPage.page.serverId || "", heroPage.page.clearLogo,
                                                               "logo", 400, 120, false, logo) : ""
            }
            Text {
                textFormat: Text.PlainText
                visible: logo.status !== Image.Ready
                anchors.bottom: parent.bottom
                width: parent.width
                text: heroPage.page.title || ""
                color: logo.status === Image.Error ? content.textColor
                       : Qt.rgba(content.textColor.r, content.textColor.g, content.textColor.b, 0.3)
                font.pixelSize: Theme.textTheme.displaySmall.pixelSize
                font.weight: Font.Bold
                horizontalAlignment: content.align
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "heroTitle"
            visible: !heroPage.page.clearLogo
            width: content.width
            text: heroPage.page.title || ""
            color: content.textColor
            font.pixelSize: Theme.textTheme.displaySmall.pixelSize
            font.weight: Font.Bold
            horizontalAlignment: content.align
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            // The raised look: the title again in the shadow colour, a pixel lower, under it. The
            // copy is drawn as every other text is, where the raised style needs a shader (and
            // pipelines) of its own that nothing else on the page uses.
            Text {
                textFormat: Text.PlainText
                z: -1
                y: 1
                width: parent.width
                text: parent.text
                color: Qt.rgba(Theme.colorScheme.surface.r, Theme.colorScheme.surface.g, Theme.colorScheme.surface.b, 0.8)
                font: parent.font
                horizontalAlignment: parent.horizontalAlignment
                wrapMode: parent.wrapMode
                maximumLineCount: parent.maximumLineCount
                elide: parent.elide
                Accessible.ignored: true
            }
        }
        Item { width: 1; height: facts.visible ? 16 : 0 }
        Text {
            textFormat: Text.PlainText
            id: facts
            objectName: "heroFacts"
            visible: !!heroPage.page.factsLine
            width: content.width
            text: heroPage.page.factsLine || ""
            // White over the dark fade; the light theme fades to a light background instead.
            color: Theme.dark ? "white" : content.textColor
            font.pixelSize: 14
            font.weight: Font.Medium
            horizontalAlignment: content.align
            TextShadow { source: facts; offset: 1; alpha: 0.54; visible: Theme.dark }
            TextShadow { source: facts; offset: 2; alpha: 0.3; visible: Theme.dark }
        }
        Item { width: 1; height: heroPage.wide ? 0 : 20 }
        HeroPlayButton {
            visible: !heroPage.wide
            anchors.horizontalCenter: parent.horizontalCenter
            page: heroPage.page
            onClicked: heroPage.play()
        }
        Item { width: 1; height: summary.visible ? 12 : 0 }
        Text {
            id: summary
            objectName: "heroSummary"
            visible: heroPage.page.summary !== undefined || heroPage.page.spoilerLine !== undefined
            width: content.width
            textFormat: Text.StyledText
            text: heroPage.page.spoilerLine !== undefined ? heroPage.escapeText(heroPage.page.spoilerLine)
                  : (heroPage.page.summaryPrefix ? "<b>" + heroPage.escapeText(heroPage.page.summaryPrefix) + "</b>" : "")
                    + heroPage.escapeText(heroPage.page.summary || "")
            color: heroPage.wide && Theme.dark ? Qt.rgba(1, 1, 1, 0.7)
                   : Qt.rgba(content.textColor.r, content.textColor.g, content.textColor.b, 0.7)
            font.pixelSize: 14
            lineHeight: 1.4
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: content.align
            TextShadow { source: summary; offset: 1; alpha: 0.54; visible: heroPage.wide && Theme.dark }
            TextShadow { source: summary; offset: 2; alpha: 0.3; visible: heroPage.wide && Theme.dark }
        }
        Item { width: 1; height: heroPage.wide ? 20 : 0 }
        HeroPlayButton {
            visible: heroPage.wide
            page: heroPage.page
            onClicked: heroPage.play()
        }
    }

    // A dark copy of a white text, under it and a little lower, so it reads over any backdrop
    // and over the light theme's background alike.
    component TextShadow: Text {
        required property Text source
        property real offset: 1
        property real alpha: 0.5
        z: -1
        y: offset
        width: source.width
        text: source.text
        textFormat: source.textFormat
        font: source.font
        lineHeight: source.lineHeight
        wrapMode: source.wrapMode
        maximumLineCount: source.maximumLineCount
        elide: source.elide
        horizontalAlignment: source.horizontalAlignment
        color: Qt.rgba(0, 0, 0, alpha)
    }

    function escapeText(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
