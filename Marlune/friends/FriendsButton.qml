import QtQuick
import Marlune.Ui

// A button of the friends screens: plain (text and symbol, no bezel) or prominent (filled with the
// accent). `symbol` may be empty; a symbol-only button gives `accessibleName`.
Item {
    id: root
    property string text
    property string symbol
    property bool prominent: false
    property color color: Theme.accent
    property font font: Theme.themedFont("body")
    property real padding: prominent ? 10 : 0
    property string accessibleName: text
    property real symbolSize: 15
    signal clicked()

    implicitWidth: row.implicitWidth + 2 * padding
    implicitHeight: Math.max(row.implicitHeight + (prominent ? 12 : 0), 24)
    opacity: enabled ? (area.pressed ? 0.6 : 1) : 0.4
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

    Rectangle {
        anchors.fill: parent
        visible: root.prominent
        radius: 8
        color: Theme.accent
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol !== ""
            symbol: root.symbol
            size: root.symbolSize
            color: root.prominent ? Theme.onAccent : root.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.text !== ""
            text: root.text
            font: root.font
            color: root.prominent ? Theme.onAccent : root.color
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
