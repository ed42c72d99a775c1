import QtQuick
import Orbel

// The body of every player sheet: the header, a one-pixel divider and the content filling the
// rest. `sheet` is the PlayerSheet it sits in (its close button closes it).
Item {
    id: frame

    property string title: ""
    property int icon: 0
    property color iconColor: "#FFFFFF"
    property var onBack: null
    property var sheet: null
    property FocusNode closeFocusNode: null
    default property alias content: body.data

    VideoSheetHeader {
        id: header
        width: frame.width
        title: frame.title
        icon: frame.icon
        iconColor: frame.iconColor
        onBack: frame.onBack
        sheet: frame.sheet
        closeFocusNode: frame.closeFocusNode
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: frame.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Item {
        id: body
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
