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
    Grid {
        objectName: "collageGrid"
        anchors.fill: parent
        columns: 2
        visible: root.urls && root.urls.length === 4
        Repeater {
            model: parent.visible ? 4 : 0
            MrlCoverFill {
                required property int index
                width: root.width / 2
                height: root.height / 2
                candidates: root.urls[index]
            }
        }
    }
}
