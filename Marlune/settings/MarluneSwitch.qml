import QtQuick
import Qt5Compat.GraphicalEffects
import Marlune.Ui

// The on/off switch of the settings. `isOn` shows the bound value; a click (or the accessibility
// toggle) asks for the other value through `toggled`, and the owner stores it.
Item {
    id: root
    property bool isOn
    property string label
    property real trackW: 50
    property real trackH: 30
    property real thumb: 26
    signal toggled(bool on)

    implicitWidth: trackW
    implicitHeight: trackH
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.description: isOn ? "On" : "Off"
    Accessible.onToggleAction: root.toggled(!root.isOn)
    Accessible.onPressAction: root.toggled(!root.isOn)
    activeFocusOnTab: true
    Keys.onSpacePressed: root.toggled(!root.isOn)

    RectangularGlow {
        anchors.fill: track
        visible: root.isOn && Theme.isClassic
        glowRadius: 6
        spread: 0.1
        cornerRadius: track.radius + glowRadius
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.55)
    }
    Rectangle {
        id: track
        objectName: "track"
        width: root.trackW
        height: root.trackH
        radius: height / 2
        color: root.isOn ? Theme.accent
             : Theme.isDaylightLook ? (Theme.isLight ? "#E9E9EB" : "#39393D")
             : Qt.rgba(Theme.dim.r, Theme.dim.g, Theme.dim.b, 0.16)
    }
    Rectangle {
        objectName: "thumb"
        width: root.thumb
        height: root.thumb
        radius: width / 2
        y: 2
        x: root.isOn ? root.trackW - root.thumb - 2 : 2
        color: "white"
        Behavior on x { SpringNumberAnimation { response: 0.28; damping: 0.72 } }
    }
    TapHandler {
        onTapped: root.toggled(!root.isOn)
    }
}
