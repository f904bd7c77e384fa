import QtQuick
import QtQuick.Shapes

// A small indeterminate progress spinner: a three-quarter arc turning once a second. Drawn here
// because the Basic style's busy indicator shows nothing at the 16-22 point sizes our rows use.
Item {
    id: root
    property color color: "gray"
    property bool running: visible
    property real lineWidth: Math.max(1.5, Math.min(width, height) / 8)

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "In progress"

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: arc.width / 2
                centerY: arc.height / 2
                radiusX: (Math.min(arc.width, arc.height) - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimation on rotation {
            running: root.running
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
