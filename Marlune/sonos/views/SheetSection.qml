import QtQuick
import Marlune.Ui

// A section of a sheet's list: an optional header, then its rows. In the paper look the rows sit on
// the palette's card colour (`cards`); otherwise they sit on the sheet itself, with hairlines.
Column {
    id: root
    property string header
    property bool cards: false
    default property alias rows: body.data
    width: parent ? parent.width : 0
    spacing: 4

    Text {
        visible: root.header.length > 0
        leftPadding: 14
        text: root.header
        color: Theme.dim
        font: Theme.themedFont("caption", "semibold")
        Accessible.role: Accessible.Heading
    }
    Rectangle {
        width: root.width
        height: body.implicitHeight
        radius: root.cards ? 10 : 0
        color: root.cards ? Theme.card : "transparent"
        border.width: root.cards ? 0 : 1
        border.color: root.cards ? "transparent" : Theme.line
        Column {
            id: body
            width: parent.width
        }
    }
}
