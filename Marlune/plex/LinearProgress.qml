import QtQuick
import Marlune.Ui

// The thin loading bar: an accent capsule 35% of the width that sweeps from beyond the left edge to
// beyond the right edge every 1.1 s.
Item {
    id: root
    property real offset: -1.0
    // Sweeps while it shows and the window is on screen.
    readonly property bool moving: visible && WindowExposure.exposed
    implicitHeight: 3
    height: 3
    clip: true
    Rectangle {
        objectName: "progressCapsule"
        x: root.width * root.offset
        width: root.width * 0.35
        height: 3
        radius: 1.5
        color: Theme.accent
    }
    NumberAnimation on offset {
        from: -1.0
        to: 1.0
        duration: 1100
        loops: Animation.Infinite
        running: root.moving
    }
}
