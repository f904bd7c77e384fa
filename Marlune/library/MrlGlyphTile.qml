import QtQuick
import Marlune.Ui

// A symbol on a plain square (or circle) tile.
Item {
    id: root
    property string symbol
    property real size: 44
    property bool circle: false
    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: Theme.cardHi
        radius: root.circle ? width / 2 : root.size * 0.16
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: root.size * 0.42
        color: Theme.dim
    }
}
