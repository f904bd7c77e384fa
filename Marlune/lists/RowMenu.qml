import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A row's menu: Play (optional), the favourite item, Copy Stream URL (optional), then Move Up / Move
// Down after a divider when the row has a move action. Items are built only for what is shown.
Menu {
    id: menu
    property bool showPlay: true
    property bool isFavorite: false
    property bool showCopy: false
    property bool showMoves: false
    property bool canMoveUp: false
    property bool canMoveDown: false
    signal play()
    signal toggleFavorite()
    signal copyStreamURL()
    signal moveUp()
    signal moveDown()

    component SymbolItem: MenuItem {
        id: item
        property string itemSymbol
        contentItem: Row {
            spacing: 8
            leftPadding: 4
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: item.itemSymbol; size: 14; color: item.enabled ? Theme.ink : Theme.faint }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                textFormat: Text.PlainText
                color: item.enabled ? Theme.ink : Theme.faint
                font: Theme.systemFont(13)
            }
        }
        background: Rectangle { color: item.highlighted ? Theme.cardHi : Theme.card }
    }

    background: Rectangle { implicitWidth: 200; color: Theme.card; border.color: Theme.line; radius: 6 }

    SymbolItem { objectName: "playItem"; visible: menu.showPlay; height: visible ? implicitHeight : 0; text: qsTr("Play"); itemSymbol: "play.fill"; onTriggered: menu.play() }
    SymbolItem {
        objectName: "favoriteItem"
        text: menu.isFavorite ? qsTr("Remove from Favorites") : qsTr("Add to Favorites")
        itemSymbol: menu.isFavorite ? "star.slash" : "star"
        onTriggered: menu.toggleFavorite()
    }
    SymbolItem { objectName: "copyItem"; visible: menu.showCopy; height: visible ? implicitHeight : 0; text: qsTr("Copy Stream URL"); itemSymbol: "doc.on.doc"; onTriggered: menu.copyStreamURL() }
    MenuSeparator { visible: menu.showMoves; height: visible ? implicitHeight : 0 }
    SymbolItem { objectName: "moveUpItem"; visible: menu.showMoves; height: visible ? implicitHeight : 0; enabled: menu.canMoveUp; text: qsTr("Move Up"); itemSymbol: "arrow.up"; onTriggered: menu.moveUp() }
    SymbolItem { objectName: "moveDownItem"; visible: menu.showMoves; height: visible ? implicitHeight : 0; enabled: menu.canMoveDown; text: qsTr("Move Down"); itemSymbol: "arrow.down"; onTriggered: menu.moveDown() }
}
