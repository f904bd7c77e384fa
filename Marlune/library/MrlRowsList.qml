import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Library

// Every list of the library, search results included: the results title, the state row (progress,
// an empty result or a failure with nothing shown), Play/Shuffle above a page's songs, then the
// rows. Album rows report when they come into view (the page asks for its next page near the end).
ListView {
    id: root
    property var rows: null
    property bool isLoading: false
    property bool hasError: false
    property string error
    property bool isSearching: false
    property bool canLoadMore: false
    property var actions: null
    property string resultsTitle
    signal albumRowShown(int index)
    signal openRow(int index)

    readonly property string kind: rows ? rows.kind : ""
    readonly property int rowCount: rows ? rows.count : 0
    readonly property var stateRow: MrlRules.stateRow(root.isLoading, root.rows ? root.rows.hasRows : false,
                                                      root.rowCount, root.hasError, root.error, root.isSearching)

    clip: true
    model: rows
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    delegate: kind === "songs" ? songRow : itemRow

    // Arrow keys move through the rows and Enter opens the row or plays the song. The keyboard's
    // row is marked only once a key moved it, so a list the mouse uses shows no stray highlight.
    property bool keyboardMoved: false
    keyNavigationEnabled: true
    activeFocusOnTab: true
    readonly property bool marksKeyboardRow: keyboardMoved && activeFocus
    onActiveFocusChanged: if (!activeFocus) keyboardMoved = false
    onMovementStarted: forceActiveFocus()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) keyboardMoved = true
        event.accepted = false
    }
    Keys.onReturnPressed: activateCurrent()
    Keys.onEnterPressed: activateCurrent()
    function activateCurrent() {
        if (currentIndex < 0 || currentIndex >= rowCount) return
        if (kind === "songs") {
            if (actions) actions.playSong(rows, currentIndex)
        } else {
            openRow(currentIndex)
        }
    }

    header: Column {
        width: root.width
        Text {
            objectName: "resultsHeader"
            visible: MrlRules.showsResultsHeader(root.resultsTitle, root.isSearching, root.rowCount)
            width: parent.width
            leftPadding: 16
            topPadding: 12
            bottomPadding: 6
            text: root.resultsTitle
            textFormat: Text.PlainText
            color: Theme.dim
            font: Theme.paperSans(13, "semibold")
            Accessible.role: Accessible.Heading
        }
        // The header's controls are made only while they show: a list's first frame pays for
        // neither the spinner nor the Play/Shuffle buttons of a list that has no use for them.
        Item {
            objectName: "progressRow"
            visible: root.stateRow.kind === "progress"
            width: parent.width
            height: visible ? busy.implicitHeight + 48 : 0
            Loader {
                id: busy
                anchors.centerIn: parent
                active: parent.visible
                sourceComponent: BusyIndicator { running: true }
            }
        }
        Text {
            objectName: "stateMessage"
            visible: root.stateRow.kind === "message"
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 28
            bottomPadding: 28
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.stateRow.message
            textFormat: Text.PlainText
            color: Theme.dim
            font: Theme.paperSans(15, "regular")
        }
        Item {
            objectName: "playShuffle"
            visible: MrlRules.showsPlayShuffle(root.kind, root.rowCount, root.isSearching)
            width: parent.width
            height: visible ? header.implicitHeight + 12 : 0
            Loader {
                id: header
                anchors.fill: parent
                anchors.margins: 6
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                active: parent.visible
                sourceComponent: MrlPlayShuffle {
                    onPlay: if (root.actions) root.actions.playAll(root.rows)
                    onShuffle: if (root.actions) root.actions.shuffleAll(root.rows)
                }
            }
        }
    }

    // Behind the row the arrow keys reached.
    component KeyboardMark: Rectangle {
        objectName: "keyboardRow"
        anchors.fill: parent
        z: -1
        visible: root.marksKeyboardRow && parent.ListView.isCurrentItem
        color: Theme.ink
        opacity: 0.08
    }

    Component {
        id: itemRow
        MrlItemRow {
            id: item
            required property int index
            required property var model
            width: ListView.view ? ListView.view.width : 0
            title: model.title
            subtitle: model.subtitle
            tileIsCover: model.tileIsCover
            tileURL: model.tileURL
            tileGlyph: model.tileGlyph
            tileCircle: model.tileCircle
            subtitleLines: root.kind === "mixes" ? 2 : 1
            onOpen: {
                root.currentIndex = index
                root.openRow(index)
            }
            function shown() {
                if (root.kind === "albums") root.albumRowShown(index)
            }
            Component.onCompleted: shown()
            ListView.onReused: shown()
            KeyboardMark {}
        }
    }

    Component {
        id: songRow
        MrlSongRow {
            required property int index
            required property var model
            width: ListView.view ? ListView.view.width : 0
            title: model.title
            subtitle: model.subtitle
            coverURL: model.tileURL
            isCurrent: model.isCurrent
            isPlaying: root.actions ? root.actions.isPlaying : false
            isFavorite: model.isFavorite
            accessibleLabel: model.accessibleLabel
            playHint: model.playHint
            playItemLabel: model.playItemLabel
            playItemSymbol: model.playItemSymbol
            favoriteItemLabel: model.favoriteItemLabel
            favoriteItemSymbol: model.favoriteItemSymbol
            onPlay: {
                root.currentIndex = index
                root.forceActiveFocus()
                if (root.actions) root.actions.playSong(root.rows, index)
            }
            onPlayNext: if (root.actions) root.actions.playNext(root.rows, index)
            onAddToQueue: if (root.actions) root.actions.addToQueue(root.rows, index)
            onToggleFavorite: if (root.actions) root.actions.toggleFavorite(root.rows, index)
            KeyboardMark {}
        }
    }
}
