import QtQuick
import Orbel

// The application's mark in the theme's colours: an orb with a play sign and its orbit. The
// splash image is the same drawing, lit, for the black first screen.
Canvas {
    id: mark

    property color color: MonoTokens.text
    property color cutout: MonoTokens.bg

    implicitWidth: 40
    implicitHeight: 40
    antialiasing: true
    renderStrategy: Canvas.Cooperative

    onColorChanged: requestPaint()
    onCutoutChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var s = Math.min(width, height) / 600
        var c = mark.color
        function rgba(alpha) { return Qt.rgba(c.r, c.g, c.b, alpha) }
        // The orbit: an ellipse around the centre, turned 18 degrees anticlockwise.
        function orbit(from, to, alpha) {
            var turn = -18 * Math.PI / 180
            ctx.beginPath()
            for (var i = 0; i <= 48; ++i) {
                var a = from + (to - from) * i / 48
                var x = 190 * Math.cos(a), y = 54 * Math.sin(a)
                var px = 300 + x * Math.cos(turn) - y * Math.sin(turn)
                var py = 300 + x * Math.sin(turn) + y * Math.cos(turn)
                if (i === 0) ctx.moveTo(px * s, py * s); else ctx.lineTo(px * s, py * s)
            }
            ctx.lineWidth = Math.max(1.5, 12 * s)
            ctx.lineCap = "round"
            ctx.strokeStyle = rgba(alpha)
            ctx.stroke()
        }
        orbit(Math.PI, 2 * Math.PI, 0.35)

        var shade = ctx.createRadialGradient(262 * s, 250 * s, 0, 262 * s, 250 * s, 190 * s)
        shade.addColorStop(0, rgba(1))
        shade.addColorStop(1, rgba(0.78))
        ctx.beginPath()
        ctx.arc(300 * s, 300 * s, 122 * s, 0, 2 * Math.PI)
        ctx.fillStyle = shade
        ctx.fill()

        ctx.beginPath()
        ctx.moveTo(279 * s, 254 * s)
        ctx.lineTo(343 * s, 293 * s)
        ctx.quadraticCurveTo(352 * s, 300 * s, 343 * s, 307 * s)
        ctx.lineTo(279 * s, 346 * s)
        ctx.quadraticCurveTo(268 * s, 352 * s, 268 * s, 340 * s)
        ctx.lineTo(268 * s, 260 * s)
        ctx.quadraticCurveTo(268 * s, 248 * s, 279 * s, 254 * s)
        ctx.closePath()
        ctx.fillStyle = mark.cutout
        ctx.fill()

        orbit(0, Math.PI, 0.9)
    }
}
