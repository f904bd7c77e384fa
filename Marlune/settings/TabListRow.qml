import QtQuick
import Marlune.Ui

// One tab of the Layout page's list: its symbol and title, the show switch and the drag handle.
// Dragging the handle reports the pointer's position in `dragArea` (the list) through `dragMoved`.
Item {
    id: root
    required property var tab
    required property string title
    required property string icon
    required property bool hidden
    property bool dragging: false
    property Item dragArea
    signal hiddenToggled(bool hidden)
    signal dragStarted()
    signal dragMoved(point inList)
    signal dragEnded()

    readonly property color rowColor: hidden ? Theme.faint : Theme.ink
    implicitHeight: Math.max(30, handle.implicitHeight) + 18

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.dragging ? Theme.cardHi : "transparent"
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Item {
            width: 26
            height: 26
            SymbolIcon { anchors.centerIn: parent; symbol: root.icon; size: 22; color: root.rowColor }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 14
            text: root.title
            textFormat: Text.PlainText
            font.pointSize: Theme.paperSans(16, "regular").pointSize
            font.family: Theme.paperSans(16, "regular").family
            font.letterSpacing: 0.5
            color: root.rowColor
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        MarluneSwitch {
            anchors.verticalCenter: parent.verticalCenter
            label: "Show " + root.title
            isOn: !root.hidden
            onToggled: on => root.hiddenToggled(!on)
        }
        Item {
            id: handle
            objectName: "dragHandle"
            implicitWidth: 26 + 10
            implicitHeight: 26
            width: implicitWidth
            height: implicitHeight
            SymbolIcon { x: 10; symbol: "line.3.horizontal"; size: 26; color: Theme.faint }
            DragHandler {
                target: null
                onActiveChanged: active ? root.dragStarted() : root.dragEnded()
                onCentroidChanged: if (active && root.dragArea)
                                       root.dragMoved(handle.mapToItem(root.dragArea, centroid.position))
            }
        }
    }
}
