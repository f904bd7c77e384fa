import QtQuick
import QtQuick.Shapes

// Rounds the corners of what lies under it by covering the corners outside `radius` with `color`
// (the colour behind the tile); drawn as a path, so it works with every scene graph backend.
Shape {
    id: root
    property real radius: 14
    property color color: "white"
    antialiasing: true

    ShapePath {
        fillColor: root.color
        strokeWidth: -1
        fillRule: ShapePath.OddEvenFill
        startX: 0; startY: 0
        PathLine { x: root.width; y: 0 }
        PathLine { x: root.width; y: root.height }
        PathLine { x: 0; y: root.height }
        PathLine { x: 0; y: 0 }
        PathMove { x: root.radius; y: 0 }
        PathLine { x: root.width - root.radius; y: 0 }
        PathArc { x: root.width; y: root.radius; radiusX: root.radius; radiusY: root.radius }
        PathLine { x: root.width; y: root.height - root.radius }
        PathArc { x: root.width - root.radius; y: root.height; radiusX: root.radius; radiusY: root.radius }
        PathLine { x: root.radius; y: root.height }
        PathArc { x: 0; y: root.height - root.radius; radiusX: root.radius; radiusY: root.radius }
        PathLine { x: 0; y: root.radius }
        PathArc { x: root.radius; y: 0; radiusX: root.radius; radiusY: root.radius }
    }
}
