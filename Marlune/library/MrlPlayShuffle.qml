import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marlune.Ui

// Play and Shuffle above a song list: two equal buttons tinted with the accent, Play prominent.
RowLayout {
    id: root
    signal play()
    signal shuffle()
    spacing: 10

    component HeaderButton: Button {
        id: button
        property string symbol
        property bool prominent: false
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 44
        font: Theme.systemFont(16, "semibold")
        Accessible.role: Accessible.Button
        contentItem: Item {
            implicitWidth: label.implicitWidth
            implicitHeight: label.implicitHeight
        Row {
            id: label
            spacing: 6
            anchors.centerIn: parent
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: 16
                color: button.prominent ? Theme.onAccent : Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.prominent ? Theme.onAccent : Theme.accent
            }
        }
        }
        background: Rectangle {
            radius: 10
            color: button.prominent ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
            opacity: button.down ? 0.8 : 1
        }
    }

    HeaderButton {
        objectName: "playAllButton"
        text: "Play"
        symbol: "play.fill"
        prominent: true
        Accessible.name: "Play all"
        onClicked: root.play()
    }
    HeaderButton {
        objectName: "shuffleAllButton"
        text: "Shuffle"
        symbol: "shuffle"
        Accessible.name: "Shuffle all"
        onClicked: root.shuffle()
    }
}
