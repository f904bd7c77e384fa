import QtQuick
import Marlune.Ui
import Marlune.Lists

// The paper song-progress bar (display only): a track, the played part and a knob; a shimmer while
// the length is unknown (`fraction` undefined).
Item {
    id: root
    property var fraction
    property real time: 0
    readonly property bool known: fraction !== undefined && fraction !== null
    readonly property var geometry: ListRules.scrubberGeometry(known ? fraction : 0, width)
    implicitHeight: 28

    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 5; radius: 2.5; color: Theme.line }
    ShimmerLine {
        visible: !root.known
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 5
        opacity: 0.45
    }
    Rectangle {
        objectName: "fill"
        visible: root.known
        anchors.verticalCenter: parent.verticalCenter
        width: root.geometry.fill
        height: 5
        radius: 2.5
        color: Theme.accent
    }
    Rectangle {
        objectName: "knob"
        visible: root.known
        anchors.verticalCenter: parent.verticalCenter
        x: root.geometry.knobX
        width: 14
        height: 14
        radius: 7
        color: Theme.accent
    }
}
