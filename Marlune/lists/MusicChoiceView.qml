import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists

// The music tab's list: the Music Choice channels with the track each plays (model kind MusicChoice),
// the playing highlight in `playingRowTint` (classic) or the card colour (paper), and the swipe action.
FocusScope {
    id: root
    property ChannelListModel model
    property bool transparentBackground: false
    property color playingRowTint
    property real contentBottomInset: 0
    property var scrollToId
    property string musicSectionName: "Music" // the user's name for the music section
    signal select(string channelId)
    signal toggleFavorite(string channelId)

    readonly property real rowHeight: Theme.isDaylightLook ? 64 : Theme.isPaper ? 74 : 76
    readonly property bool swipeEnabled: true
    readonly property color swipeTint: Theme.coral
    readonly property string rowMenu: ""
    readonly property bool classicListStyle: false
    readonly property alias listView: list
    property DeferredToggle deferred: DeferredToggle { onFire: (channelId) => root.toggleFavorite(channelId) }
    property string accessibleName: qsTr("Channels")
    readonly property bool marksKeyboardRow: root.keys.marksRow
    property ListKeyboard keys: ListKeyboard {
        view: list
        rowHeight: root.rowHeight
        onActivate: (row) => root.select(root.model.channelIdAt(row))
        onMenu: (row) => { if (list.currentItem) list.currentItem.openKeyboardMenu() }
    }
    // A row the pointer chose becomes the keyboard's row too.
    function pointerChose(row) {
        list.currentIndex = row
        root.keys.takeFromPointer()
    }

    Rectangle { anchors.fill: parent; color: Theme.ground; visible: !root.transparentBackground }

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: !root.model || root.model.count === 0
        text: qsTr("No ") + root.musicSectionName + qsTr(" channels found")
        textFormat: Text.PlainText
        color: Theme.dim
        font: Theme.systemFont(13)
    }
    ListView {
        id: list
        objectName: "musicChoiceList"
        anchors.fill: parent
        visible: root.model && root.model.count > 0
        model: root.model
        reuseItems: true
        cacheBuffer: 0 // see ChannelListView.qml
        topMargin: 10
        readonly property real rowHeight: root.rowHeight
        keyNavigationEnabled: false
        activeFocusOnTab: true
        focus: true
        Accessible.role: Accessible.List
        Accessible.name: root.accessibleName
        Keys.onPressed: (event) => root.keys.handle(event)
        onMovementStarted: root.keys.takeFromPointer()
        ScrollBar.vertical: ScrollBar {}
        delegate: ChannelRowDelegate { list: root }
        footer: root.contentBottomInset > 0 ? footerComponent : null
        PlayingHighlight {
            view: list
            row: root.model ? (root.model.count, root.model.rowOf(root.model.currentChannelId)) : -1
            fill: Theme.isPaper ? Theme.card : root.playingRowTint
            fillOpacity: Theme.isPaper ? 1 : 0.28
        }
    }
    FocusRing { target: list; shown: root.keys.showsRing; outset: -2; radius: 4 }
    Component { id: footerComponent; Item { width: list.width; height: root.contentBottomInset } }

    onScrollToIdChanged: {
        if (scrollToId === undefined || scrollToId === null) return
        const id = scrollToId
        delayed.createObject(root, { action: () => {
            const row = root.model.rowOf(id)
            if (row >= 0) list.positionViewAtIndex(row, ListView.Center)
        } })
    }
    Component { id: delayed; Timer { property var action; interval: 200; running: true; onTriggered: { action(); destroy() } } }
}
