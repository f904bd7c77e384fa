import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// One line describing a personal-server song's audio format, asked of the audio-facts provider for
// `songId`; invisible (and silent to accessibility) until the provider answers.
Text {
    id: root
    property string songId
    property QtObject facts
    readonly property alias loader: loader
    text: loader.hasLine ? loader.line : " "
    textFormat: Text.PlainText
    font: Theme.systemFont(12, "medium")
    maximumLineCount: 1
    elide: Text.ElideRight
    opacity: loader.hasLine ? 1 : 0
    Accessible.ignored: !loader.hasLine
    Accessible.name: loader.accessibleName

    AudioLineLoader { id: loader; songId: root.songId; facts: root.facts }
}
