import QtQuick
import Marlune.Ui

// The tinted symbol tile at the start of a settings row.
Item {
    id: root
    property string symbol
    property color tint: Theme.accent
    property real wash: 0.15
    readonly property bool daylight: Theme.isDaylightLook
    // In the Daylight looks a tile tinted with the palette's dim grey uses the system grey.
    readonly property color fill: daylight ? (Qt.colorEqual(tint, Theme.dim) ? "#8E8E93" : tint)
                                           : Qt.rgba(tint.r, tint.g, tint.b, wash)

    implicitWidth: daylight ? 30 : 32
    implicitHeight: implicitWidth

    Rectangle {
        objectName: "tileFill"
        anchors.fill: parent
        radius: root.daylight ? 7 : 9
        color: root.fill
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 15
        color: !root.daylight ? root.tint : Qt.colorEqual(root.tint, Theme.accent) ? Theme.onAccent : "white"
    }
}
