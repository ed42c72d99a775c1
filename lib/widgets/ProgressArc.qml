import QtQuick
import QtQuick.Shapes
import Orbel

// What a ProgressRing draws while it shows: a faint circle and an arc turning over it.
Shape {
    id: shape
    objectName: "progressArc"

    property bool running: false
    property real size: 40
    property real strokeWidth: 3.5
    property color color: MonoTokens.text

    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: Qt.rgba(shape.color.r, shape.color.g, shape.color.b, 0.12)
        strokeWidth: shape.strokeWidth
        fillColor: "transparent"
        PathAngleArc {
            centerX: shape.size / 2
            centerY: shape.size / 2
            radiusX: (shape.size - shape.strokeWidth) / 2
            radiusY: radiusX
            startAngle: 0
            sweepAngle: 360
        }
    }
    ShapePath {
        strokeColor: shape.color
        strokeWidth: shape.strokeWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: shape.size / 2
            centerY: shape.size / 2
            radiusX: (shape.size - shape.strokeWidth) / 2
            radiusY: radiusX
            startAngle: -90
            sweepAngle: 100
        }
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: shape.running
    }
}
