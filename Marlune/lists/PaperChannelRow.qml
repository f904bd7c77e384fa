import QtQuick
import Marlune.Ui
import Marlune.Lists

// The paper row: art tile, title (accent with a dot while playing), subtitle or shimmer, favourite star.
Item {
    id: root
    property string title
    property var artURL
    property bool isWordmark: false
    property bool isPlaying: false
    property bool isFavorite: false
    property var subtitle
    property bool shimmer: false
    property bool subtitleFades: true
    property string channelId
    property DeferredToggle deferred: null
    signal toggleFavorite()

    readonly property bool hasSubtitle: subtitle !== undefined && subtitle !== null && subtitle !== ""
    implicitHeight: 52 + 22

    PaperArtTile {
        id: tile
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        url: root.artURL
        size: 52
        radius: Theme.tileRadius
        isWordmark: root.isWordmark
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: star.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            width: parent.width
            spacing: 8
            Text {
                objectName: "titleText"
                width: Math.min(implicitWidth, parent.width - (root.isPlaying ? 14 : 0))
                text: root.title
                textFormat: Text.PlainText
                font: Theme.paperSans(15, "semibold")
                color: root.isPlaying ? Theme.accent : Theme.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                visible: root.isPlaying
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: Theme.accent
            }
        }
        PaperRowSubtitle {
            width: parent.width
            visible: root.hasSubtitle
            text: root.hasSubtitle ? root.subtitle : ""
        }
        Item {
            visible: root.shimmer
            width: 160
            height: 12
            ShimmerLine { y: 2; width: 160; height: 10 }
        }
    }
    FavoriteStarButton {
        id: star
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        isFavorite: root.isFavorite
        channelId: root.channelId
        deferred: root.deferred
        onToggle: root.toggleFavorite()
    }
}
