import QtQuick
import Marlune.Ui
import Marlune.Lists

// The paper card offering to resume the last channel. `displayName` is the channel's display name;
// radio-directory logos (ids "rb-") fill the tile, other logos keep the wordmark margin.
Item {
    id: root
    property string channelId
    property string displayName
    property string logo
    signal resume()
    implicitHeight: 4 + 66 + 8
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Resume ") + displayName
    Accessible.onPressAction: resume()
    activeFocusOnTab: true
    Keys.onSpacePressed: resume()
    Keys.onReturnPressed: resume()
    Keys.onEnterPressed: resume()
    FocusRing {}

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 4
        anchors.bottomMargin: 8
        color: Theme.card
        radius: Theme.miniRadius
        border.color: Theme.line
        border.width: 1
        MouseArea { anchors.fill: parent; onClicked: root.resume() }
        PaperArtTile {
            id: tile
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            url: root.logo
            size: 46
            radius: 8
            isWordmark: ListRules.resumeTileIsWordmark(root.channelId)
        }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: play.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                text: qsTr("RESUME")
                font.family: Theme.paperSans(11, "medium").family
                font.pointSize: Theme.paperSans(11, "medium").pointSize
                font.weight: Font.Medium
                font.letterSpacing: 1.5
                color: Theme.faint
            }
            Text { width: parent.width; text: root.displayName; textFormat: Text.PlainText; font: Theme.paperSans(14, "semibold"); color: Theme.ink; elide: Text.ElideRight; maximumLineCount: 1 }
        }
        PaperIcon { id: play; anchors.right: parent.right; anchors.rightMargin: 12 + 10; anchors.verticalCenter: parent.verticalCenter; width: 24; height: 24; glyph: "play"; color: Theme.ink }
    }
}
