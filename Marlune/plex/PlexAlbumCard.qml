import QtQuick
import Marlune.Ui

// One card of the albums or playlists grid: the artwork (or the note placeholder) and two lines.
Item {
    id: root
    property string title
    property string subtitle
    property string thumbURL
    implicitHeight: art.height + texts.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.card
    }
    // The artwork: a square whose top corners follow the card's (drawn taller, then cut straight).
    Item {
        id: art
        width: root.width
        height: root.width
        clip: true
        Rectangle {
            objectName: "placeholder"
            width: parent.width
            height: parent.height + 10
            radius: 10
            color: Theme.cardHi
            visible: image.status !== RemoteImage.Ready
            SymbolIcon {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -5
                symbol: "music.note"
                size: 22
                color: Theme.dim
            }
        }
        RemoteImage {
            id: image
            objectName: "artwork"
            width: parent.width
            height: parent.height + 10
            radius: 10
            url: root.thumbURL
            policy: RemoteImage.ClearOnChange
            fillMode: RemoteImage.Fill
            visible: status === RemoteImage.Ready
        }
    }
    Column {
        id: texts
        anchors.top: art.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        spacing: 2
        Text {
            objectName: "cardTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.themedFont("caption", "semibold")
            color: Theme.ink
        }
        Text {
            objectName: "cardSubtitle"
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.themedFont("caption2")
            color: Theme.dim
        }
    }
}
