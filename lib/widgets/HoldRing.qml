import QtQuick
import QtQuick.Shapes
import Orbel

// A determinate ring (stroke 3): the track in white at 30 %, the value in the primary colour.
Shape {
    id: ring

    property real value: 0
    property real diameter: 24

    width: diameter
    height: diameter

    ShapePath {
        strokeColor: Qt.rgba(1, 1, 1, 0.3)
        strokeWidth: 3
        fillColor: "transparent"
        PathAngleArc {
            centerX: ring.diameter / 2; centerY: ring.diameter / 2
            radiusX: ring.diameter / 2 - 1.5; radiusY: ring.diameter / 2 - 1.5
            startAngle: 0; sweepAngle: 360
        }
    }
    ShapePath {
        strokeColor: Theme.colorScheme.primary
        strokeWidth: 3
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: ring.diameter / 2; centerY: ring.diameter / 2
            radiusX: ring.diameter / 2 - 1.5; radiusY: ring.diameter / 2 - 1.5
            startAngle: -90; sweepAngle: 360 * Math.max(0, Math.min(1, ring.value))
        }
    }
}
