import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists

// The radio tab's list: stations of the directory store (through a RadioListBinding: model, loading
// and error state), a spinner while an empty list loads, an error line when an empty list failed,
// the playing highlight, the swipe action and a one-item context menu on every row.
FocusScope {
    id: root
    property ChannelListModel model
    property bool isLoading: false
    property bool hasError: false
    property string errorText
    property var scrollToId
    property bool transparentBackground: false
    property real contentBottomInset: 0
    property color playingRowTint
    signal select(string channelId)
    signal toggleFavorite(string channelId)
    // The list came on screen (the binding requests the popular list when empty). The host sends it
    // when the list first shows: the list may be made long before (a tab not shown yet).
    signal appeared()

    readonly property bool isEmpty: !model || model.count === 0
    readonly property real rowHeight: Theme.isDaylightLook ? 64 : Theme.isPaper ? 74 : 76
    readonly property bool swipeEnabled: true
    readonly property color swipeTint: Theme.coral
    readonly property string rowMenu: "favorite"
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

    ListView {
        id: list
        objectName: "radioList"
        anchors.fill: parent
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
        header: Column {
            width: list.width
            Item {
                objectName: "loadingRow"
                visible: root.isLoading && root.isEmpty
                width: parent.width
                height: visible ? 44 : 0
                BusyIndicator { anchors.centerIn: parent; running: parent.visible; height: 32; width: 32 }
            }
            Item {
                visible: root.hasError && root.isEmpty
                width: parent.width
                height: visible ? errorText.implicitHeight + 16 : 0
                Text {
                    id: errorText
                    objectName: "errorRow"
                    visible: parent.visible
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    width: parent.width - 32
                    text: qsTr("Couldn't load stations: ") + root.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.themedFont("caption")
                    color: Theme.dim
                }
            }
        }
        footer: root.contentBottomInset > 0 ? footerComponent : null
        PlayingHighlight {
            view: list
            row: root.model ? (root.model.count, root.model.rowOf(root.model.currentChannelId)) : -1
            fill: Theme.isPaper ? Theme.card : root.playingRowTint
            fillOpacity: Theme.isPaper ? 1 : 0.28
            y: Math.max(row, 0) * height + (list.headerItem ? list.headerItem.height : 0)
        }
    }
    FocusRing { target: list; shown: root.keys.showsRing; outset: -2; radius: 4 }
    Component { id: footerComponent; Item { width: list.width; height: root.contentBottomInset } }

    onScrollToIdChanged: {
        if (scrollToId === undefined || scrollToId === null) return
        const row = model ? model.rowOf(scrollToId) : -1
        if (row >= 0) list.positionViewAtIndex(row, ListView.Center)
    }
}
