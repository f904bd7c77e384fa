import QtQuick
import Marlune.Ui

// The paper page header: a spaced-out eyebrow over a large serif title, trailing content at the right.
Rectangle {
    id: root
    property string eyebrow
    property string title
    default property alias trailing: trailingRow.data
    color: Theme.ground
    implicitHeight: 6 + column.implicitHeight + 12

    Column {
        id: column
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: trailingRow.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        spacing: 2
        Text {
            text: root.eyebrow.toUpperCase()
            textFormat: Text.PlainText
            readonly property font face: Theme.paperSans(11, "medium")
            font.family: face.family
            font.pointSize: face.pointSize
            font.weight: face.weight
            font.letterSpacing: 1.5
            color: Theme.faint
        }
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font: Theme.titleFont(34, "semibold")
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: Theme.titleFont(34, "semibold").pointSize * 0.6
            color: Theme.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        spacing: 6
    }
}
