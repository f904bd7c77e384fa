import QtQuick
import Marlune.Lists

// A round borderless icon button: taps inside the circle inscribed in its 44-point frame only.
Item {
    id: root
    property string glyph
    property string label
    property color color
    property real glyphSize: 22
    signal action()
    width: 44
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: action()
    activeFocusOnTab: true
    Keys.onSpacePressed: action()
    Keys.onReturnPressed: action()
    Keys.onEnterPressed: action()
    FocusRing { radius: Math.min(width, height) / 2 }
    PaperIcon { anchors.centerIn: parent; width: root.glyphSize; height: root.glyphSize; glyph: root.glyph; color: root.color }
    MouseArea {
        anchors.fill: parent
        onClicked: (mouse) => {
            const dx = mouse.x - width / 2, dy = mouse.y - height / 2
            if (dx * dx + dy * dy <= (width / 2) * (width / 2)) root.action()
        }
    }
}
