import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A song's menu, for its more button and its context menu: Play or Stop, Play Next, Add to Queue,
// a divider, then the favourite item.
Menu {
    id: menu
    property string playLabel: "Play"
    property string playSymbol: "play.fill"
    property string favoriteLabel: "Add to Favorites"
    property string favoriteSymbol: "star"
    signal play()
    signal playNext()
    signal addToQueue()
    signal toggleFavorite()

    component SymbolItem: MenuItem {
        id: item
        property string itemSymbol
        contentItem: Row {
            spacing: 8
            leftPadding: 4
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: item.itemSymbol; size: 14; color: Theme.ink }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                textFormat: Text.PlainText
                color: Theme.ink
                font: Theme.systemFont(13)
            }
        }
        background: Rectangle { color: item.highlighted ? Theme.cardHi : Theme.card }
    }

    background: Rectangle { implicitWidth: 220; color: Theme.card; border.color: Theme.line; radius: 6 }

    SymbolItem { objectName: "playItem"; text: menu.playLabel; itemSymbol: menu.playSymbol; onTriggered: menu.play() }
    SymbolItem {
        objectName: "playNextItem"
        text: "Play Next"
        itemSymbol: "text.line.first.and.arrowtriangle.forward"
        onTriggered: menu.playNext()
    }
    SymbolItem {
        objectName: "addToQueueItem"
        text: "Add to Queue"
        itemSymbol: "text.line.last.and.arrowtriangle.forward"
        onTriggered: menu.addToQueue()
    }
    MenuSeparator {}
    SymbolItem { objectName: "favoriteItem"; text: menu.favoriteLabel; itemSymbol: menu.favoriteSymbol; onTriggered: menu.toggleFavorite() }
}
