import QtQuick
import Marlune.Ui

// The content of one track row: the number, the title and artist, and at the end the speaker of
// the playing track or the duration.
Item {
    id: root
    property string number
    property string title
    property string artist
    property string duration
    property bool isCurrent: false
    implicitHeight: Math.max(texts.implicitHeight, 20)

    Text {
        id: numberText
        objectName: "trackNumber"
        width: 24
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: root.number
        textFormat: Text.PlainText
        font: Theme.systemFont(12)
        color: Theme.dim
    }
    Column {
        id: texts
        anchors.left: numberText.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "trackTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.themedFont("body")
            color: root.isCurrent ? Theme.accent : Theme.ink
        }
        Text {
            objectName: "trackArtist"
            width: parent.width
            visible: root.artist.length > 0
            text: root.artist
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.themedFont("caption")
            color: Theme.dim
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.isCurrent ? speaker.width : durationText.implicitWidth
        height: 16
        SymbolIcon {
            id: speaker
            objectName: "playingSpeaker"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isCurrent
            symbol: "speaker.wave.2.fill"
            size: 14
            color: Theme.accent
        }
        Text {
            id: durationText
            objectName: "trackDuration"
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.isCurrent
            text: root.duration
            textFormat: Text.PlainText
            font: Theme.systemFont(12)
            color: Theme.dim
        }
    }
}
