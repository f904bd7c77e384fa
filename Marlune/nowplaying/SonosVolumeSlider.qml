import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// A 0 to 100 volume slider with its own track and thumb. `value` is the bound volume, shown while no drag
// is under way. While the user drags it shows the value under the pointer and writes nothing; when the
// drag ends it emits write(value) once (the caller stores it in the bound volume) and then commit().
Item {
    id: root
    property real value: 0
    property var dragging: undefined
    signal write(real value)
    signal commit()

    readonly property real shownValue: dragging !== undefined ? dragging : value
    readonly property var geometry: NowPlayingRules.volumeSliderGeometry(width, shownValue)
    implicitHeight: 16
    height: 16
    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Volume")

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Qt.rgba(160 / 255, 180 / 255, 220 / 255, 0.2)
    }
    Rectangle {
        objectName: "fill"
        anchors.verticalCenter: parent.verticalCenter
        width: root.geometry.fillWidth
        height: 4
        radius: 2
        color: Theme.cyan
    }
    Rectangle {
        objectName: "thumb"
        anchors.verticalCenter: parent.verticalCenter
        x: root.geometry.thumbX
        width: 16
        height: 16
        radius: 8
        color: Theme.ink
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => root.dragging = NowPlayingRules.volumeSliderValueAt(mouse.x, root.width)
        onPositionChanged: (mouse) => { if (pressed) root.dragging = NowPlayingRules.volumeSliderValueAt(mouse.x, root.width) }
        onReleased: root.finish()
        onCanceled: root.finish()
    }

    function finish() {
        if (dragging !== undefined) write(dragging)
        dragging = undefined
        commit()
    }
}
