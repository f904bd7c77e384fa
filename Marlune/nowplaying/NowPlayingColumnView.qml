import QtQuick
import Marlune.Nowplaying

// The main window's now-playing column: the sheet in pane form while a channel plays (and no Plex
// track), else the detail panel. The speaker views come from the main window.
Item {
    id: root
    required property NowPlayingColumn column
    property Component sonosPicker: null
    property Component roomsButton: null
    readonly property Item view: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.column.showsSheet ? sheet : panel
    }
    Component {
        id: sheet
        NowPlayingSheet {
            presenter: root.column.sheet
            sonosPicker: root.sonosPicker
            roomsButton: root.roomsButton
        }
    }
    Component {
        id: panel
        NowPlayingDetail {
            presenter: root.column.detail
            sonosPicker: root.sonosPicker
            roomsButton: root.roomsButton
        }
    }
}
