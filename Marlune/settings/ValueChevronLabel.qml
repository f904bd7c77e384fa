import QtQuick
import Marlune.Ui

// A value and a chevron: the trailing part of a row that leads further.
Row {
    id: root
    property string text
    property bool singleLine: false
    property real maxTextWidth: 160
    spacing: 6
    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.maxTextWidth)
        text: root.text
        textFormat: Text.PlainText
        elide: root.singleLine ? Text.ElideRight : Text.ElideNone
        wrapMode: root.singleLine ? Text.NoWrap : Text.Wrap
        maximumLineCount: root.singleLine ? 1 : 4
        font: Theme.paperSans(13.5, "regular")
        color: Theme.faint
    }
    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.right"
        size: 13
        color: Theme.faint
    }
}
