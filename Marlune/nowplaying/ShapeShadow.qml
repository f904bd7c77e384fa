import QtQuick
import Marlune.Nowplaying

// The soft shadow of a rounded `target` (a sibling), offset by (offsetX, offsetY). Declare it before the
// target so it is drawn behind it.
SoftShadow {
    property Item target
    property real offsetX: 0
    property real offsetY: 0
    x: target ? target.x - 2 * blur + offsetX : 0
    y: target ? target.y - 2 * blur + offsetY : 0
    width: target ? target.width + 4 * blur : 0
    height: target ? target.height + 4 * blur : 0
    visible: target ? target.visible : false
}
