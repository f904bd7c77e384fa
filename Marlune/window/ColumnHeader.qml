import QtQuick
import Marlune.Ui

// The top strip of a column: an optional title on the left and trailing content on the right.
Rectangle {
    id: root
    property string title
    default property alias trailing: trailingRow.data
    implicitHeight: 52
    color: Theme.ground
    Text {
        objectName: "columnTitle"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: trailingRow.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.themedFont("headline")
        color: Theme.ink
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
}
