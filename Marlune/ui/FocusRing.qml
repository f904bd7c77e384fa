import QtQuick
import Marlune.Ui

// The keyboard's mark on a control: an accent outline just outside `target` while `shown` (by
// default while the target holds the keyboard focus).
Rectangle {
    property Item target: parent
    property bool shown: target !== null && target.activeFocus
    property real outset: 3
    objectName: "focusRing"
    visible: shown
    x: target === parent ? -outset : (target ? target.x - outset : 0)
    y: target === parent ? -outset : (target ? target.y - outset : 0)
    width: target ? target.width + 2 * outset : 0
    height: target ? target.height + 2 * outset : 0
    z: 100
    radius: 7
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
