import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists

// The paper mini player: progress line, art, title and subtitle, and the transport buttons. Optional
// actions are flags (hasPrevious, hasPlayPause, hasNext); `songIsPlaying` is undefined for live channels.
Item {
    id: root
    property string title
    property var subtitle
    property var artURL
    property bool isReconnecting: false
    property var progress // function(date) -> fraction or undefined; undefined: a static line
    property var songIsPlaying
    property bool hasPlayPause: false
    property bool hasPrevious: false
    property bool hasNext: false
    signal tapped()
    signal stop()
    signal playPause()
    signal previous()
    signal next()

    readonly property string middleButton: ListRules.miniPlayerButton(hasPlayPause, songIsPlaying)
    property var fraction
    implicitHeight: 4 + 3 + 66 + 8

    Ticker {
        interval: 1000 / 15
        running: root.visible && root.WindowExposure.exposed && typeof root.progress === "function"
        triggeredOnStart: true
        onTriggered: root.fraction = root.progress(new Date())
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 4
        anchors.bottomMargin: 8
        color: Theme.card
        radius: Theme.miniRadius
        border.color: Theme.line
        border.width: 1
        clip: true
        MouseArea { anchors.fill: parent; onClicked: root.tapped() }

        Rectangle { id: line; width: parent.width; height: 3; color: Theme.line }
        Rectangle {
            height: 3
            color: Theme.accent
            width: ListRules.progressFillWidth(typeof root.progress === "function" ? root.fraction : undefined, line.width)
        }
        PaperArtTile { id: tile; x: 10; y: 3 + 10; url: root.artURL ? String(root.artURL) : ""; size: 46; radius: 8 }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: tile.verticalCenter
            spacing: 2
            Text { width: parent.width; text: root.title; textFormat: Text.PlainText; font: Theme.paperSans(14, "semibold"); color: Theme.ink; elide: Text.ElideRight; maximumLineCount: 1 }
            Text {
                width: parent.width
                visible: root.subtitle !== undefined && root.subtitle !== null && root.subtitle !== ""
                text: visible ? root.subtitle : ""
                textFormat: Text.PlainText
                font: Theme.paperSans(12, "regular")
                color: Theme.dim
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: tile.verticalCenter
            PaperIconCircle { visible: root.hasPrevious; width: 40; glyph: "previous"; label: qsTr("Previous"); color: Theme.ink; glyphSize: 22; onAction: root.previous() }
            Item {
                objectName: "middleButton"
                width: 44
                height: 44
                PaperIconCircle {
                    anchors.fill: parent
                    visible: !(root.middleButton === "stop" && root.isReconnecting)
                    glyph: root.middleButton
                    label: root.middleButton === "pause" ? qsTr("Pause") : root.middleButton === "play" ? qsTr("Play") : qsTr("Stop")
                    color: Theme.ink
                    glyphSize: 24
                    onAction: root.middleButton === "stop" ? root.stop() : root.playPause()
                }
                BusyIndicator { anchors.centerIn: parent; visible: root.middleButton === "stop" && root.isReconnecting; running: visible; scale: 0.8 }
            }
            PaperIconCircle { visible: root.hasNext; width: 40; glyph: "next"; label: qsTr("Next"); color: Theme.ink; glyphSize: 22; onAction: root.next() }
        }
    }
}
