import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists

// The channel list of a tab: the rows of `model` in the active look, in the order given. With
// `reorderable` the list offers the swipe action, the rows' context menus with Move Up / Move Down and
// a footer keeping `contentBottomInset` free; otherwise rows scroll with faded edges (paper and classic
// looks) and `contentBottomInset` of padding. Requests: `scrollToId` centres a row after 0.2 s,
// `scrollToTopTick` puts the first row at the top after 0.05 s, a non-empty `searchQuery` at once.
// The keyboard moves a current row and plays it or opens its menu (see ListKeyboard).
FocusScope {
    id: root
    property ChannelListModel model
    property bool reorderable: false
    property bool transparentBackground: false
    property color playingRowTint // accepted from the caller; the highlight takes the palette's colours
    property real contentBottomInset: 0
    property var scrollToId
    property int scrollToTopTick: 0
    property var searchQuery
    property string accessibleName: qsTr("Channels")
    // What the rows fade into at the list's top and bottom edges (paper and classic looks).
    property color edgeTop: Theme.ground
    property color edgeBottom: Theme.ground

    signal select(string channelId)
    signal toggleFavorite(string channelId)
    signal move(var indexes, int destination)

    // What the rows read of their list.
    readonly property real rowHeight: Theme.isDaylightLook ? 64 : Theme.isPaper ? 74 : 82
    readonly property bool swipeEnabled: reorderable
    readonly property color swipeTint: Theme.isDaylightLook ? Theme.accent : Theme.coral
    readonly property string rowMenu: reorderable ? "full" : ""
    readonly property bool classicListStyle: true
    readonly property alias listView: list
    readonly property alias rowDrag: dragArea
    readonly property bool marksKeyboardRow: root.keys.marksRow
    property DeferredToggle deferred: DeferredToggle { onFire: (channelId) => root.toggleFavorite(channelId) }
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

    Rectangle {
        anchors.fill: parent
        color: Theme.ground
        visible: !root.transparentBackground
    }

    // A press and a vertical drag on a row of the reorderable form moves it (see RowDragArea).
    RowDragArea {
        id: dragArea
        objectName: "rowDragArea"
        anchors.fill: parent
        view: list
        armed: root.reorderable
        rowHeight: root.rowHeight
        bottomInset: root.contentBottomInset
        onMoveRequested: (indexes, destination) => root.move(indexes, destination)

        ListView {
            id: list
            objectName: "channelList"
            anchors.fill: parent
            model: root.model
            reuseItems: true
            cacheBuffer: 0 // no asynchronous incubation: Qt 6.4 can crash releasing a half-made row to the reuse pool
            boundsBehavior: Flickable.StopAtBounds
            topMargin: 10
            bottomMargin: root.reorderable ? 0 : root.contentBottomInset
            readonly property real rowHeight: root.rowHeight
            keyNavigationEnabled: false
            activeFocusOnTab: true
            focus: true
            Accessible.role: Accessible.List
            Accessible.name: root.accessibleName
            ScrollBar.vertical: ScrollBar { policy: root.reorderable ? ScrollBar.AsNeeded : ScrollBar.AlwaysOn }
            delegate: ChannelRowDelegate { list: root }
            footer: root.reorderable ? footerComponent : null
            Keys.onPressed: (event) => root.keys.handle(event)
            onMovementStarted: root.keys.takeFromPointer() // scrolling takes the focus from a search field

            // The footer's line is printed each time it comes on screen.
            readonly property bool footerOnScreen: footerItem !== null && footerItem.y + footerItem.height > contentY
                                                   && footerItem.y < contentY + height
            onFooterOnScreenChanged: if (footerOnScreen) ListRules.printFooterDiagnostic(root.contentBottomInset)

            PlayingHighlight {
                id: highlight
                objectName: "playingHighlight"
                view: list
                row: root.model ? root.model.currentRow : -1
                fill: Theme.isPaper ? Theme.card : Theme.cyan
                fillOpacity: Theme.isPaper ? 1 : 0.14
                // It makes room with the rows; a lifted playing row carries its own.
                shift: ListRules.rowDragShift(row, dragArea.sourceRow, dragArea.slot)
                shiftAnimated: dragArea.animatesRoom
                lifted: row >= 0 && row === dragArea.sourceRow
            }
        }
    }

    // The lifted row of a drag floats over the list on a card. It is drawn from the model, not taken
    // from the list: the row's own item is recycled when the list scrolls it away.
    Item {
        id: liftLayer
        anchors.fill: parent
        clip: true
        visible: dragArea.dragging
        property Item liftedRow: null

        Item {
            id: liftedCard
            y: dragArea.liftedY
            width: parent.width
            height: root.rowHeight
            Rectangle {
                anchors.bottom: parent.top
                width: parent.width
                height: 6
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.08) }
                }
            }
            Rectangle {
                anchors.top: parent.bottom
                width: parent.width
                height: 10
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.18) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            Rectangle {
                anchors.fill: parent
                color: Theme.card
                border.color: Theme.line
                border.width: 0.5
            }
            Rectangle {
                anchors.fill: parent
                visible: highlight.lifted && !Theme.isDaylightLook
                color: highlight.color
            }
        }
    }
    Component {
        id: liftedRowComponent
        ChannelRowDelegate {
            objectName: "liftedRow"
            list: root
            lifted: true
            enabled: false
            width: liftLayer.width
            y: dragArea.liftedY
        }
    }
    Connections {
        target: dragArea
        function onDraggingChanged() {
            if (liftLayer.liftedRow) {
                liftLayer.liftedRow.destroy()
                liftLayer.liftedRow = null
            }
            if (dragArea.dragging)
                liftLayer.liftedRow = liftedRowComponent.createObject(liftLayer, root.liftedValues())
        }
    }
    Connections {
        target: root.model
        enabled: liftLayer.liftedRow !== null
        // The lifted copy keeps up with its row (a new song on the feed, the playing state).
        function onDataChanged(topLeft, bottomRight) {
            const row = dragArea.sourceRow
            if (row < topLeft.row || row > bottomRight.row) return
            const values = root.liftedValues()
            for (const name in values)
                liftLayer.liftedRow[name] = values[name]
        }
    }
    function liftedValues() {
        const values = root.model.rowValues(dragArea.sourceRow)
        values.index = dragArea.sourceRow
        return values
    }

    Component {
        id: footerComponent
        Item {
            objectName: "footer"
            width: list.width
            height: root.contentBottomInset > 0 ? root.contentBottomInset : 1
        }
    }

    // Rows fade out at both edges in the paper and classic looks.
    Rectangle {
        visible: !root.reorderable && !Theme.isDaylightLook
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 32
        gradient: Gradient {
            GradientStop { position: 0; color: root.edgeTop }
            GradientStop { position: 1; color: Qt.rgba(root.edgeTop.r, root.edgeTop.g, root.edgeTop.b, 0) }
        }
    }
    Rectangle {
        visible: !root.reorderable && !Theme.isDaylightLook
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 40
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(root.edgeBottom.r, root.edgeBottom.g, root.edgeBottom.b, 0) }
            GradientStop { position: 1; color: root.edgeBottom }
        }
    }

    FocusRing { target: list; shown: root.keys.showsRing; outset: -2; radius: 4 }

    function centre(channelId) {
        const row = model ? model.rowOf(channelId) : -1
        if (row < 0) return
        const from = list.contentY
        list.positionViewAtIndex(row, ListView.Center)
        const to = list.contentY
        list.contentY = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }
    NumberAnimation { id: scrollAnimation; target: list; property: "contentY"; duration: 250; easing.type: Easing.InOutQuad }

    // Delayed scrolls are not cancelled by newer requests: each runs when its wait ends.
    Component { id: delayedScroll; Timer { property var action; running: true; onTriggered: { action(); destroy() } } }
    function after(ms, action) { delayedScroll.createObject(root, { interval: ms, action: action }) }

    onScrollToIdChanged: {
        if (scrollToId === undefined || scrollToId === null) return
        const id = scrollToId
        after(200, () => root.centre(id))
    }
    onScrollToTopTickChanged: {
        if (!model || model.count === 0) return
        const id = model.channelIdAt(0)
        after(50, () => {
            const row = root.model.rowOf(id)
            if (row >= 0) list.positionViewAtIndex(row, ListView.Beginning)
        })
    }
    onSearchQueryChanged: {
        if (!searchQuery || !model || model.count === 0) return
        list.positionViewAtBeginning()
    }
}
