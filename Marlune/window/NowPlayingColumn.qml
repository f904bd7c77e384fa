import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Window

// The split layouts' last column when the window is given no now-playing view (the view tests): what
// plays (the channel's name, a reconnect line and Stop), the last channel to resume, or the prompt to
// pick a channel.
Rectangle {
    id: root
    property var activeChannel: ({})   // {id, name, ...}; empty when nothing plays
    property var lastChannel: ({})
    property bool isReconnecting: false
    signal stop()
    signal resume()

    readonly property bool hasActive: activeChannel !== undefined && activeChannel !== null && activeChannel.id !== undefined
    readonly property bool hasLast: lastChannel !== undefined && lastChannel !== null && lastChannel.id !== undefined
    color: Theme.ground

    Column {
        objectName: "nowPlayingPane"
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 420)
        spacing: 20
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: root.hasActive ? "music.note" : "radio"
            size: 56
            color: Theme.faint
        }
        Text {
            objectName: "nowPlayingTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.hasActive ? root.activeChannel.name
                : root.hasLast ? root.lastChannel.name
                : "Select a channel to start listening"
            font: root.hasActive ? Theme.systemFont(32, "bold") : Theme.themedFont("title3")
            color: root.hasActive ? Theme.ink : Theme.dim
        }
        Row {
            visible: root.hasActive && root.isReconnecting
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            SymbolIcon { symbol: "arrow.clockwise"; size: 13; color: Theme.dim; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Reconnecting…"; textFormat: Text.PlainText; font: Theme.themedFont("caption"); color: Theme.dim }
        }
        ProminentButton {
            objectName: root.hasActive ? "stopButton" : "resumeButton"
            visible: root.hasActive || root.hasLast
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.hasActive ? "Stop" : "Resume"
            onClicked: root.hasActive ? root.stop() : root.resume()
        }
    }
}
