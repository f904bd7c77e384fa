import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Lists

// A library song: its play button (cover, darkened with the playing bars while it is the current
// song; title in the accent colour then), the favourite star, and the more menu, which is also the
// row's context menu. The row only asks to play; stopping is the caller's.
Item {
    id: root
    property string title
    property string subtitle
    property string coverURL
    property bool isCurrent: false
    property bool isPlaying: false
    property bool isFavorite: false
    property string accessibleLabel
    property string playHint
    property string playItemLabel: "Play"
    property string playItemSymbol: "play.fill"
    property string favoriteItemLabel: "Add to Favorites"
    property string favoriteItemSymbol: "star"
    property bool separator: true
    signal play()
    signal playNext()
    signal addToQueue()
    signal toggleFavorite()

    implicitHeight: Math.max(56, texts.implicitHeight + 12)

    function openMenu(x, y) {
        menu.popup(root, x, y)
    }

    MouseArea {
        objectName: "contextArea"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => root.openMenu(mouse.x, mouse.y)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: playButton
            objectName: "playButton"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Accessible.role: Accessible.Button
            Accessible.name: root.accessibleLabel
            Accessible.description: root.playHint
            Accessible.onPressAction: root.play()

            MouseArea {
                id: playArea
                anchors.fill: parent
                        onClicked: root.play()
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                spacing: 14
                Item {
                    width: 44
                    height: 44
                    MrlCoverTile { url: root.coverURL; glyph: "music.note" }
                    Rectangle {
                        objectName: "currentShade"
                        visible: root.isCurrent
                        anchors.fill: parent
                        radius: 8
                        color: Qt.rgba(0, 0, 0, 0.42)
                    }
                    DaylightBars {
                        objectName: "currentBars"
                        visible: root.isCurrent
                        anchors.centerIn: parent
                        height: 13.2
                        color: "white"
                        animate: root.isPlaying
                    }
                }
                Column {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44 - 14 - 16
                    spacing: 2
                    Text {
                        objectName: "songTitle"
                        width: parent.width
                        text: root.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: root.isCurrent ? Theme.accent : Theme.ink
                        font: Theme.systemFont(14, "semibold")
                    }
                    Text {
                        objectName: "songSubtitle"
                        width: parent.width
                        visible: root.subtitle !== ""
                        text: root.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.dim
                        font: Theme.systemFont(12.5, "regular")
                    }
                }
            }
        }
        SymbolIcon {
            objectName: "favoriteStar"
            visible: root.isFavorite
            Layout.rightMargin: 2
            symbol: "star.fill"
            size: 12
            color: Theme.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: "Favorite"
        }
        Item {
            id: more
            objectName: "moreButton"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 56
            Layout.rightMargin: 6
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: "More for " + root.title
            Accessible.onPressAction: root.openMenu(more.x, more.y + more.height)
            SymbolIcon { anchors.centerIn: parent; symbol: "ellipsis"; size: 17; color: Theme.dim }
            MouseArea {
                anchors.fill: parent
                onClicked: menu.popup(more, 0, more.height)
            }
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

    MrlSongMenu {
        id: menu
        objectName: "songMenu"
        playLabel: root.playItemLabel
        playSymbol: root.playItemSymbol
        favoriteLabel: root.favoriteItemLabel
        favoriteSymbol: root.favoriteItemSymbol
        onPlay: root.play()
        onPlayNext: root.playNext()
        onAddToQueue: root.addToQueue()
        onToggleFavorite: root.toggleFavorite()
    }
}
