import QtQuick
import Marlune.Ui
import Marlune.Lists

// One row of a channel list in the active look, reading the roles of ChannelListModel. `list` is the
// list view that owns it (its flags, its DeferredToggle and its intent signals). Rows are recycled;
// everything they report carries the channel id of the moment. While the list's `rowDrag` drags a row,
// that row's item hides and the others step aside; `lifted` is the dragged copy drawn over the list.
Item {
    id: row
    required property int index
    required property string channelId
    required property string daylightName
    required property var cover
    required property bool coverIsAlbumArt
    required property var badge
    required property var daylightSubtitle
    required property var streamURL
    required property bool ownsContextMenu
    required property string title
    required property var artURL
    required property bool isWordmark
    required property string logoURL
    required property var subtitle
    required property bool shimmer
    required property bool subtitleFades
    required property bool isPlaying
    required property bool isFavorite
    required property bool canMoveUp
    required property bool canMoveDown
    required property string feedTitle
    property Item list
    property bool lifted: false
    property RowMenu menu: null // the list's menu for this row, made when first opened

    // Lists without row dragging have no `rowDrag`.
    readonly property var rowDrag: list && !lifted && list.rowDrag ? list.rowDrag : null
    readonly property int roomShift: rowDrag ? ListRules.rowDragShift(index, rowDrag.sourceRow, rowDrag.slot) : 0
    property bool roomAnimates: true // a recycled item takes its new row's place at once

    width: ListView.view ? ListView.view.width : 0
    height: list ? list.rowHeight : 64
    visible: !rowDrag || rowDrag.sourceRow !== index
    transform: Translate {
        y: row.roomShift * row.height
        Behavior on y {
            enabled: row.roomAnimates && row.rowDrag !== null && row.rowDrag.animatesRoom
            NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
        }
    }
    ListView.onPooled: roomAnimates = false
    ListView.onReused: { content.x = 0; roomAnimates = true }

    function select() {
        if (list.pointerChose) list.pointerChose(index)
        list.select(channelId)
    }
    function toggle() { list.toggleFavorite(channelId) }
    function moveUp() { const m = list.model.moveUp(channelId); if (m.length) list.move([m[0]], m[1]) }
    function moveDown() { const m = list.model.moveDown(channelId); if (m.length) list.move([m[0]], m[1]) }
    // The Menu key: the row's own menu (the Daylight row's "•••"), else the list's.
    function openKeyboardMenu() {
        if (Theme.isDaylightLook && look.item) look.item.openMenuAtButton()
        else openListMenu(24, height / 2)
    }
    function openListMenu(x, y) {
        if (!list.rowMenu) return
        if (!menu) menu = listMenu.createObject(row)
        menu.showCopy = list.rowMenu === "full"
        menu.showMoves = list.rowMenu === "full" && (canMoveUp || canMoveDown)
        menu.popup(row, x, y)
    }

    // The leading swipe action, behind the row.
    Rectangle {
        objectName: "swipeAction"
        visible: content.x > 0
        width: content.x
        height: parent.height
        color: list ? list.swipeTint : "transparent"
        Row {
            anchors.centerIn: parent
            spacing: 6
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: row.isFavorite ? "star.slash" : "star.fill"; size: 16; color: "white" }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.isFavorite ? qsTr("Unfavorite") : qsTr("Favorite")
                color: "white"
                font: Theme.systemFont(13, "semibold")
            }
        }
        MouseArea { anchors.fill: parent; onClicked: { row.toggle(); settleSwipe.restart() } }
    }
    Item {
        id: content
        width: parent.width
        height: parent.height
        Behavior on x { id: swipeBack; enabled: !swipe.active; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        NumberAnimation { id: settleSwipe; target: content; property: "x"; to: 0; duration: 180 }

        MouseArea {
            // Paper and classic rows are one button: a click plays, a secondary click opens the menu.
            objectName: "rowArea"
            anchors.fill: parent
            enabled: !Theme.isDaylightLook
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => mouse.button === Qt.RightButton ? row.openListMenu(mouse.x, mouse.y) : row.select()
        }
        // The active look's row, from a file loaded by URL: only that look's row files load.
        Loader {
            id: look
            objectName: "rowLook"
            anchors.fill: parent
            readonly property string file: Theme.isDaylightLook ? "DaylightRowLook.qml" : Theme.isPaper ? "PaperRowLook.qml" : "ClassicRowLook.qml"
            property string builtFile: ""
            function build() {
                if (file === builtFile) return
                builtFile = file
                setSource(Qt.resolvedUrl(file), { rowItem: row })
            }
            onFileChanged: build()
            Component.onCompleted: build()
        }
        DragHandler {
            id: swipe
            enabled: row.list ? row.list.swipeEnabled : false
            target: content
            yAxis.enabled: false
            xAxis.minimum: 0
            xAxis.maximum: row.width
            onActiveChanged: {
                if (active) return
                if (content.x > row.width * 0.5) { row.toggle(); content.x = 0 }   // a full swipe acts at once
                else if (content.x < 72) content.x = 0
                else content.x = 96
            }
        }
    }

    // The row the keyboard reached, in every look.
    Rectangle {
        objectName: "keyboardRow"
        anchors.fill: parent
        anchors.margins: 2
        z: 5
        visible: !row.lifted && row.list !== null && row.list.marksKeyboardRow === true && row.ListView.isCurrentItem
        radius: 6
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)
        border.width: 2
        border.color: Theme.accent
    }
    Component {
        id: listMenu
        RowMenu {
            objectName: "listMenu"
            showPlay: false
            isFavorite: row.isFavorite
            canMoveUp: row.canMoveUp
            canMoveDown: row.canMoveDown
            onToggleFavorite: row.toggle()
            onCopyStreamURL: ListRules.copyStreamURL(row.streamURL === undefined || row.streamURL === null ? "" : row.streamURL)
            onMoveUp: row.moveUp()
            onMoveDown: row.moveDown()
        }
    }
}
