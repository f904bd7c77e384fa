import QtQuick
import Marlune.Ui
import Marlune.Lists

// The Daylight row: 44-point art, the name with an optional second line, and a menu button. A click
// anywhere but the menu button plays. The subtitle arrives already decided (shown only when it is
// not empty and differs from the name ignoring case).
Item {
    id: root
    property string name
    property var cover
    property bool coverIsAlbumArt: false
    property var badge
    property var subtitle
    property bool isPlaying: false
    property bool isFavorite: false
    property var streamURL
    property bool ownsContextMenu: false
    property bool hasMoveActions: false
    property bool canMoveUp: false
    property bool canMoveDown: false
    signal play()
    signal toggleFavorite()
    signal moveUp()
    signal moveDown()
    // A secondary click when the row brings no context menu of its own (the list may show one).
    signal secondaryClick(real x, real y)

    readonly property bool showsSubtitle: subtitle !== undefined && subtitle !== null && subtitle !== ""
    implicitHeight: 64

    function openMenuAtButton() { openMenu(true, menuButton.x, menuButton.y + menuButton.height) }
    function openMenu(withCopy, x, y) {
        if (!menu) menu = rowMenu.createObject(root)
        menu.showCopy = withCopy && root.streamURL !== undefined && root.streamURL !== null && root.streamURL !== ""
        menu.popup(root, x, y)
    }
    // Made when first opened: a list shows many rows, a menu costs more to make than its row, and
    // most rows never open theirs.
    property RowMenu menu: null

    MouseArea {
        id: playArea
        objectName: "playArea"
        anchors.left: parent.left
        anchors.right: menuButton.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (root.ownsContextMenu) root.openMenu(false, mouse.x, mouse.y)
                else root.secondaryClick(mouse.x, mouse.y)
            } else {
                root.play()
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: root.showsSubtitle ? root.name + ", " + root.subtitle : root.name
        Accessible.description: root.isPlaying ? qsTr("Playing") : qsTr("Plays this station")
        Accessible.onPressAction: root.play()
        Accessible.onToggleAction: root.toggleFavorite()
    }
    DaylightArt {
        id: art
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        coverURL: root.cover
        coverIsAlbumArt: root.coverIsAlbumArt
        badgeURL: root.badge
        size: 44
        radius: 7
        isPlaying: root.isPlaying
        animateBars: root.isPlaying
        badgeSize: 22
        showBadge: true
    }
    Column {
        anchors.left: art.right
        anchors.leftMargin: 12
        anchors.right: menuButton.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "nameText"
            width: parent.width
            text: root.name
            textFormat: Text.PlainText
            font: Theme.systemFont(14, "semibold")
            color: root.isPlaying ? Theme.accent : Theme.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "subtitleText"
            width: parent.width
            visible: root.showsSubtitle
            text: root.showsSubtitle ? root.subtitle : ""
            textFormat: Text.PlainText
            font: Theme.systemFont(12.5)
            color: Theme.dim
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Item {
        id: menuButton
        objectName: "menuButton"
        width: 30
        height: 44
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("More for ") + root.name
        SymbolIcon { anchors.centerIn: parent; symbol: "ellipsis"; size: 14; color: Theme.faint }
        MouseArea { anchors.fill: parent; onClicked: root.openMenuAtButton() }
    }
    Rectangle {
        x: 68
        width: parent.width - 68
        height: 0.5
        anchors.bottom: parent.bottom
        color: Theme.line
    }
    Component {
        id: rowMenu
        RowMenu {
            objectName: "rowMenu"
            isFavorite: root.isFavorite
            showMoves: root.hasMoveActions
            canMoveUp: root.canMoveUp
            canMoveDown: root.canMoveDown
            onPlay: root.play()
            onToggleFavorite: root.toggleFavorite()
            onCopyStreamURL: ListRules.copyStreamURL(root.streamURL)
            onMoveUp: root.moveUp()
            onMoveDown: root.moveDown()
        }
    }
}
