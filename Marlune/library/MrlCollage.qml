import QtQuick
import QtQuick.Shapes

// A hub tile's background: deep blue, a diagonal wash of the tint, and a 2 x 2 grid of covers when
// there are four candidate lists.
Item {
    id: root
    property var urls: []
    property color tint: "white"

    Rectangle { anchors.fill: parent; color: Qt.rgba(3 / 255, 16 / 255, 29 / 255, 1) }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: root.width; y1: 0
                x2: 0; y2: root.height
                GradientStop { position: 0; color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.38) }
                GradientStop { position: 1; color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.06) }
            }
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }
    // The cells meet and end on whole pixels: a picture drawn at a half pixel spills a faint line
    // past the tile's edge and leaves a darker seam between the columns.
    Item {
        id: grid
        objectName: "collageGrid"
        anchors.fill: parent
        visible: root.urls && root.urls.length === 4
        readonly property int columnX: Math.floor(root.width / 2)
        readonly property int rowY: Math.floor(root.height / 2)
        readonly property int rightEdge: Math.floor(root.width)
        readonly property int bottomEdge: Math.floor(root.height)
        Repeater {
            model: grid.visible ? 4 : 0
            MrlCoverFill {
                required property int index
                readonly property bool second: index % 2 === 1
                readonly property bool lower: index >= 2
                x: second ? grid.columnX : 0
                y: lower ? grid.rowY : 0
                width: second ? grid.rightEdge - grid.columnX : grid.columnX
                height: lower ? grid.bottomEdge - grid.rowY : grid.rowY
                candidates: root.urls[index]
            }
        }
    }
}
