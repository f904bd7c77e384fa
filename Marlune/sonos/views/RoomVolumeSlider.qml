import QtQuick
import Marlune.Ui
import Marlune.Sonos

// A 0 to 100 volume slider that reports every move: began() when a drag starts, moved(value) while it
// goes on (the caller writes the bound value, so the thumb follows it), ended() when it stops. Arrow
// keys move it by 5 as one short drag.
Item {
    id: root
    property real value: 0
    property string accessibleName
    signal began()
    signal moved(real value)
    signal ended()

    readonly property var geometry: SonosSlider.geometry(width, value)
    implicitHeight: 22
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.name: accessibleName

    function step(delta) {
        began()
        moved(Math.max(0, Math.min(100, value + delta)))
        ended()
    }
    Keys.onLeftPressed: step(-5)
    Keys.onRightPressed: step(5)

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Theme.line
    }
    Rectangle {
        objectName: "fill"
        anchors.verticalCenter: parent.verticalCenter
        width: root.geometry.fillWidth
        height: 4
        radius: 2
        color: Theme.accent
    }
    Rectangle {
        objectName: "thumb"
        anchors.verticalCenter: parent.verticalCenter
        x: root.geometry.thumbX
        width: root.geometry.thumb
        height: width
        radius: width / 2
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.18)
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => {
            root.forceActiveFocus()
            root.began()
            root.moved(SonosSlider.valueAt(mouse.x, root.width))
        }
        onPositionChanged: (mouse) => { if (pressed) root.moved(SonosSlider.valueAt(mouse.x, root.width)) }
        onReleased: root.ended()
        onCanceled: root.ended()
    }
}
