import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Plex

// The Plex tab: the chosen server's music libraries with a "Playlists" entry, the albums of a
// library or the audio playlists as a grid of cards, and the tracks of an album or playlist. It
// shows the store's state (through PlexBrowsePresenter) and reports a track tap through `play`.
Item {
    id: root
    property PlexStore store
    // The id of the Plex track the player plays; empty when none.
    property string currentTrackId
    // The signed-out prompt offers "Open Settings" only when the window can open them.
    property bool offersSettings: false
    readonly property PlexBrowsePresenter presenter: presenter
    // `row` is the track's row in the store's tracks level.
    signal play(int row)
    signal openSettings()

    PlexBrowsePresenter {
        id: presenter
        store: root.store
        currentTrackId: root.currentTrackId
        onPlay: (row) => root.play(row)
    }

    Rectangle { anchors.fill: parent; color: Theme.ground }

    Loader {
        id: main
        anchors.fill: parent
        sourceComponent: {
            switch (presenter.page) {
            case PlexBrowsePresenter.Loading: return loadingPage
            case PlexBrowsePresenter.Level:
                switch (presenter.content) {
                case PlexBrowsePresenter.Home: return homeLevel
                case PlexBrowsePresenter.Grid: return gridLevel
                case PlexBrowsePresenter.Tracks: return tracksLevel
                }
                return null
            }
            return signedOutPage
        }
    }

    // The error panel over whatever the main layer shows, until a new load clears the error.
    Item {
        objectName: "errorLayer"
        anchors.fill: parent
        visible: presenter.hasError
        Rectangle { anchors.fill: parent; color: "black"; opacity: 0.3 }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
        Rectangle {
            objectName: "errorPanel"
            anchors.centerIn: parent
            width: Math.min(root.width - 48, Math.max(naturalText.implicitWidth, retry.implicitWidth) + 32)
            height: panelColumn.implicitHeight + 32
            radius: 14
            color: Theme.card
            border.color: Theme.line
            border.width: 1
            // The error text's own width, unwrapped: the panel is no wider than its lines.
            Text {
                id: naturalText
                visible: false
                text: presenter.errorText
                textFormat: Text.PlainText
                font: Theme.themedFont("body")
            }
            Column {
                id: panelColumn
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12
                Text {
                    objectName: "errorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: presenter.errorText
                    textFormat: Text.PlainText
                    font: Theme.themedFont("body")
                    color: Theme.dim
                }
                BorderedButton {
                    id: retry
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Retry"
                    onClicked: presenter.retry()
                }
            }
        }
    }

    component BorderedButton: AbstractButton {
        id: button
        property bool prominent: false
        implicitWidth: label.implicitWidth + 24
        implicitHeight: label.implicitHeight + 10
        Accessible.role: Accessible.Button
        Accessible.name: text
        background: Rectangle {
            radius: 7
            color: button.prominent ? (button.down ? Theme.accentDeep : Theme.accent)
                                    : (button.down ? Theme.line : Theme.cardHi)
            border.color: button.prominent ? "transparent" : Theme.line
            border.width: 1
        }
        contentItem: Text {
            id: label
            text: button.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: Theme.themedFont("body", button.prominent ? "semibold" : "")
            color: button.prominent ? Theme.onAccent : Theme.accent
        }
    }

    component BackButton: AbstractButton {
        id: back
        text: "Back"
        Accessible.role: Accessible.Button
        Accessible.name: text
        implicitWidth: backRow.implicitWidth
        implicitHeight: backRow.implicitHeight
        property font labelFont
        contentItem: Row {
            id: backRow
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                size: back.labelFont.pixelSize > 0 ? back.labelFont.pixelSize * 0.8 : 12
                color: Theme.accent
                opacity: back.down ? 0.6 : 1
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: back.text
                textFormat: Text.PlainText
                font: back.labelFont
                color: Theme.accent
                opacity: back.down ? 0.6 : 1
            }
        }
    }

    Component {
        id: loadingPage
        Item {
            objectName: "plexLoading"
            Column {
                anchors.centerIn: parent
                spacing: 10
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: visible }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Loading\u2026"
                    textFormat: Text.PlainText
                    font: Theme.themedFont("callout")
                    color: Theme.dim
                }
            }
        }
    }

    Component {
        id: signedOutPage
        Item {
            objectName: "plexSignedOut"
            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 16
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "antenna.radiowaves.left.and.right.slash"
                    size: 44
                    color: Theme.dim
                }
                Text {
                    objectName: "signedOutText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Connect your Plex account in Settings."
                    textFormat: Text.PlainText
                    font: Theme.themedFont("body")
                    color: Theme.dim
                }
                BorderedButton {
                    objectName: "openSettingsButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.offersSettings
                    prominent: true
                    text: "Open Settings"
                    onClicked: root.openSettings()
                }
            }
        }
    }

    // An inset list's row background: one rounded card over all rows, with lines between them.
    component InsetRow: AbstractButton {
        id: row
        required property int index
        property bool tinted: false
        readonly property bool first: index === 0
        readonly property bool last: index === ListView.view.count - 1
        x: 16
        width: ListView.view.width - 32
        Accessible.role: Accessible.Button
        Accessible.name: text
        background: Item {
            clip: true
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: row.first ? 0 : -12
                anchors.bottomMargin: row.last ? 0 : -12
                radius: 10
                color: Theme.card
            }
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: row.first ? 0 : -12
                anchors.bottomMargin: row.last ? 0 : -12
                radius: 10
                color: row.tinted ? Theme.accent : (row.down ? Theme.ink : "transparent")
                opacity: row.tinted ? 0.1 : 0.06
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: parent.right
                height: 1
                color: Theme.line
                visible: !row.last
            }
        }
    }

    component Progress: LinearProgress {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: presenter.showsProgress
        z: 2
    }

    Component {
        id: homeLevel
        Item {
            ListView {
                id: homeList
                objectName: "homeList"
                anchors.fill: parent
                model: presenter.rows
                reuseItems: true
                bottomMargin: 16
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                header: Text {
                    x: 28
                    width: homeList.width - 56
                    topPadding: 16
                    bottomPadding: 6
                    text: presenter.header
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.themedFont("subheadline", "semibold")
                    color: Theme.dim
                }
                delegate: InsetRow {
                    id: homeRow
                    required property string title
                    required property string symbol
                    objectName: "homeRow"
                    text: title
                    height: 40
                    onClicked: presenter.activate(index)
                    contentItem: Row {
                        leftPadding: 12
                        spacing: 10
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: homeRow.symbol
                            size: 17
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: homeRow.title
                            textFormat: Text.PlainText
                            font: Theme.themedFont("body")
                            color: Theme.ink
                        }
                    }
                }
            }
            Progress {}
        }
    }

    Component {
        id: gridLevel
        Item {
            GridView {
                id: grid
                objectName: "cardGrid"
                anchors.fill: parent
                leftMargin: 16
                bottomMargin: 16
                // Two flexible columns 12 apart; each cell carries the gap after its card.
                cellWidth: Math.max(10 + 12, (width - 32 + 12) / 2)
                cellHeight: cellWidth - 12 + cardTexts.height + 12
                model: presenter.rows
                reuseItems: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                // The texts' height under the artwork (two caption lines, 8 of margin).
                Column {
                    id: cardTexts
                    visible: false
                    spacing: 2
                    padding: 8
                    Text { text: "Ag"; font: Theme.themedFont("caption", "semibold") }
                    Text { text: "Ag"; font: Theme.themedFont("caption2") }
                }
                header: Column {
                    width: grid.width - 32
                    BackButton {
                        objectName: "backButton"
                        visible: presenter.showsBack
                        topPadding: 10
                        bottomPadding: 10
                        height: visible ? implicitHeight + 20 : 0
                        labelFont: Theme.systemFont(15)
                        onClicked: presenter.back()
                    }
                    Text {
                        objectName: "levelHeader"
                        width: parent.width
                        topPadding: 4
                        bottomPadding: 8
                        text: presenter.header
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.themedFont("caption", "semibold")
                        color: Theme.dim
                    }
                    Text {
                        objectName: "emptyText"
                        visible: presenter.showsEmptyText
                        width: parent.width
                        topPadding: 16
                        bottomPadding: 16
                        wrapMode: Text.Wrap
                        text: "Nothing here yet."
                        textFormat: Text.PlainText
                        font: Theme.themedFont("body")
                        color: Theme.dim
                    }
                }
                delegate: Item {
                    id: cell
                    required property int index
                    required property string title
                    required property string subtitle
                    required property string thumbURL
                    width: grid.cellWidth
                    height: grid.cellHeight
                    AbstractButton {
                        objectName: "card"
                        text: cell.title
                        width: cell.width - 12
                        height: cell.height - 12
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        onClicked: presenter.activate(cell.index)
                        contentItem: PlexAlbumCard {
                            title: cell.title
                            subtitle: cell.subtitle
                            thumbURL: cell.thumbURL
                        }
                    }
                }
            }
            Progress {}
        }
    }

    Component {
        id: tracksLevel
        Item {
            ListView {
                id: trackList
                objectName: "trackList"
                anchors.fill: parent
                model: presenter.rows
                reuseItems: true
                bottomMargin: 16
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                header: Item {
                    x: 28
                    width: trackList.width - 56
                    height: Math.max(titleText.implicitHeight, back.implicitHeight) + 22
                    BackButton {
                        id: back
                        objectName: "backButton"
                        anchors.left: parent.left
                        anchors.verticalCenter: titleText.verticalCenter
                        visible: presenter.showsBack
                        labelFont: Theme.themedFont("subheadline")
                        onClicked: presenter.back()
                    }
                    Text {
                        id: titleText
                        objectName: "levelHeader"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        width: Math.min(implicitWidth, parent.width - (back.visible ? back.width + 12 : 0))
                        horizontalAlignment: Text.AlignRight
                        text: presenter.header
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.themedFont("subheadline", "semibold")
                        color: Theme.dim
                    }
                }
                delegate: InsetRow {
                    id: trackRow
                    required property string title
                    required property string artist
                    required property string number
                    required property string duration
                    required property bool isCurrent
                    objectName: "trackRow"
                    text: title
                    tinted: isCurrent
                    height: artist.length > 0 ? 48 : 40
                    leftPadding: 4
                    rightPadding: 12
                    onClicked: presenter.activate(index)
                    contentItem: PlexTrackRow {
                        number: trackRow.number
                        title: trackRow.title
                        artist: trackRow.artist
                        duration: trackRow.duration
                        isCurrent: trackRow.isCurrent
                    }
                }
            }
            Progress {}
        }
    }
}
