import QtQuick
import Orbel

// The one icon view: a glyph of the rounded symbol font by code point, at weight 700, filled
// unless `fill` is below one half. Without a glyph it takes no space.
Text {
    id: icon
    textFormat: Text.PlainText

    property int icon: 0
    property real size: 24
    property real fill: 1.0
    property string semanticLabel: ""
    // Glyphs that point in the reading direction flip in right-to-left layouts.
    property bool mirrorInRtl: false

    visible: icon.icon !== 0
    width: visible ? size : 0
    height: visible ? size : 0
    text: icon.icon !== 0 ? String.fromCodePoint(icon.icon) : ""
    // Without a glyph the symbol font is not needed, nor loaded; the empty text then keeps the
    // application's own face (an empty family at weight 700 would look up a face of its own).
    font.family: icon.icon === 0 ? Qt.application.font.family
                                 : fill >= 0.5 ? AppIconFont.filledFamily : AppIconFont.family
    font.weight: icon.icon === 0 ? Font.Normal : Font.Bold
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    color: MonoTokens.text
    // The flip is a transform only while the glyph is flipped: an icon with a transform, even
    // an identity one, is drawn on its own instead of together with the texts around it.
    readonly property bool mirrored: mirrorInRtl && Qt.application.layoutDirection === Qt.RightToLeft
    transform: mirrored ? [flip] : []
    Scale {
        id: flip
        origin.x: icon.width / 2
        xScale: -1
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0
}
