import QtQuick
import Marlune.Ui

// A borderless button drawn as one symbol in a square frame; the whole square takes clicks.
Item {
    id: root
    property string symbol
    property real glyphSize: 20
    property real side: 44
    property color color: "white"
    property string label
    signal clicked()
    implicitWidth: side
    implicitHeight: side
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) clicked()
    activeFocusOnTab: true
    Keys.onSpacePressed: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    FocusRing {}

    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: root.glyphSize
        color: root.color
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.clicked()
    }
}
