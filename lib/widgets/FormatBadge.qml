import QtQuick
import Qt5Compat.GraphicalEffects
import Orbel

// One format badge: a pill in the secondary container colour at 80 % holding the format's logo
// (15 high; tinted logos painted in the foreground colour) or its short text.
Rectangle {
    id: badge

    // {type, picture, text, tinted} from FormatBadges.
    property var entry: ({})
    readonly property bool mobile: false  // desktop sizes on every desktop platform
    readonly property color foreground: Theme.colorScheme.onSecondaryContainer

    // A badge with nothing to show (a logo that did not load and no text) takes no place.
    visible: content.width > 0
    implicitWidth: content.width + (mobile ? 16 : 24)
    implicitHeight: content.height + (mobile ? 6 : 12)
    radius: height / 2
    color: Qt.rgba(Theme.colorScheme.secondaryContainer.r, Theme.colorScheme.secondaryContainer.g,
                   Theme.colorScheme.secondaryContainer.b, 0.8)

    Item {
        id: content
        anchors.centerIn: parent
        width: picture.visible ? picture.width : label.text.length > 0 ? label.implicitWidth : 0
        height: picture.visible ? picture.height : label.implicitHeight

        Image {
            id: picture
            objectName: "badgePicture"
            visible: !!badge.entry.picture
            source: badge.entry.picture || ""
            height: badge.mobile ? 12 : 15
            width: sourceSize.height > 0 ? sourceSize.width * height / sourceSize.height : 0
            sourceSize.height: height * 2
            fillMode: Image.PreserveAspectFit
            smooth: true
            layer.enabled: !!badge.entry.tinted
            layer.effect: ColorOverlay { color: badge.foreground }
        }
        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "badgeText"
            visible: !picture.visible
            text: badge.entry.text || ""
            color: badge.foreground
            font.pixelSize: badge.mobile ? 11 : 13
            font.weight: Font.Medium
        }
    }
}
