import QtQuick
import Marlune.Ui

// An artist, album, genre or mix row: tile, title and subtitle (left out when empty); a click opens
// the row's page.
Item {
    id: root
    property string title
    property string subtitle
    property bool tileIsCover: false
    property string tileURL
    property string tileGlyph
    property bool tileCircle: false
    property int subtitleLines: 1
    property bool separator: true
    signal open()

    // Anchors rather than layouts: a row is placed once, with no layout pass of its own.
    implicitHeight: Math.max(56, texts.implicitHeight + 12)
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: root.open()

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.open()
    }
    MrlRowTile {
        id: tile
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        isCover: root.tileIsCover
        url: root.tileURL
        glyph: root.tileGlyph
        circle: root.tileCircle
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "rowTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.ink
            font: Theme.systemFont(14, "semibold")
        }
        Text {
            objectName: "rowSubtitle"
            width: parent.width
            visible: root.subtitle !== ""
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: root.subtitleLines > 1 ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: root.subtitleLines
            color: Theme.dim
            font: Theme.systemFont(12.5, "regular")
        }
    }
    Rectangle {
        visible: root.separator
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16 + 44 + 14
        height: 1
        color: Theme.line
    }
}
