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

    // The sheet is loaded by URL: its files load when a channel first plays, not for the first frame.
    Loader {
        id: loader
        anchors.fill: parent
        readonly property bool showsSheet: root.column.showsSheet
        property var built: undefined // whether the sheet (true) or the panel (false) is built
        function build() {
            if (showsSheet === built) return
            built = showsSheet
            if (showsSheet)
                setSource(Qt.resolvedUrl("NowPlayingSheet.qml"), {
                    presenter: root.column.sheet,
                    sonosPicker: Qt.binding(() => root.sonosPicker),
                    roomsButton: Qt.binding(() => root.roomsButton)
                })
            else
                sourceComponent = panel
        }
        onShowsSheetChanged: build()
        Component.onCompleted: build()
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
