import QtQuick
import Orbel

// A 40 by 40 sample of a colour given as "#RRGGBB", with a grey border and rounded corners.
Rectangle {
    property string hex: "#000000"
    width: 40
    height: 40
    radius: 8
    color: /^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(hex) ? Qt.color(hex) : "transparent"
    border.width: 1
    border.color: "grey"
}
