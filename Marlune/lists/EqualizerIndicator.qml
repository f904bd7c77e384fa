import QtQuick
import Marlune.Ui

// Bars that swing between 20 x height and 20 x (1 - height), each after its own delay, while they
// show and the window is on screen.
Item {
    id: root
    property color color
    property int barCount: 3
    property var baseHeights: [0.4, 0.9, 0.55]
    property var phaseOffsets: [0, 0.22, 0.44]
    property bool animate: false
    readonly property bool moving: animate && visible && WindowExposure.exposed

    implicitWidth: barCount > 0 ? barCount * 4 + (barCount - 1) * 3 : 0
    implicitHeight: 20
    Component.onCompleted: animate = true

    Row {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 3
        Repeater {
            model: root.barCount
            Rectangle {
                required property int index
                readonly property real base: root.baseHeights[index]
                anchors.bottom: parent.bottom
                width: 4
                radius: 2
                color: root.color
                height: 20 * (1 - base)
                SequentialAnimation on height {
                    running: root.moving
                    PauseAnimation { duration: root.phaseOffsets[index] * 1000 }
                    SequentialAnimation {
                        loops: Animation.Infinite
                        NumberAnimation { to: 20 * base; duration: 550; easing.type: Easing.Bezier; easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1] }
                        NumberAnimation { to: 20 * (1 - base); duration: 550; easing.type: Easing.Bezier; easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1] }
                    }
                }
            }
        }
    }
}
