import QtQuick
import Marlune.Ui

// The 7-point "live" dot with a ring that grows to 2.8 times its size and fades, every 1.8 s, for ever.
// It takes 7 by 7 points in its parent's layout; the ring spills over its neighbours.
Item {
    id: root
    property color color: "red"
    property bool animate: false
    // Pulses while it shows and the window is on screen.
    readonly property bool moving: animate && visible && WindowExposure.exposed
    implicitWidth: 7
    implicitHeight: 7
    width: 7
    height: 7

    Rectangle {
        id: ring
        objectName: "ring"
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        color: root.color
        scale: 1
        opacity: 0.55
    }
    Rectangle {
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        color: root.color
    }
    ParallelAnimation {
        running: root.moving
        loops: Animation.Infinite
        NumberAnimation { target: ring; property: "scale"; from: 1; to: 2.8; duration: 1800; easing.type: Easing.InOutQuad }
        NumberAnimation { target: ring; property: "opacity"; from: 0.55; to: 0; duration: 1800; easing.type: Easing.InOutQuad }
    }
    Component.onCompleted: animate = true
}
