import QtQuick
import Marlune.Ui
import Marlune.Nowplaying

// "Paused" on a capsule, shown while the song queue is loaded and not playing.
Item {
    id: root
    property QtObject player
    property color fill: Qt.rgba(1, 1, 1, 0.16)
    property color ink: "white"
    visible: transport.showsPausedPill
    implicitWidth: visible ? label.implicitWidth + 16 : 0
    implicitHeight: 22

    SongTransport { id: transport; player: root.player }
    Rectangle { anchors.fill: parent; radius: height / 2; color: root.fill }
    Text { id: label; anchors.centerIn: parent; text: qsTr("Paused"); font: Theme.systemFont(12, "bold"); color: root.ink }
}
