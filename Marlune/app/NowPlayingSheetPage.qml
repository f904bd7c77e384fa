import QtQuick
import Marlune.App
import Marlune.Nowplaying

// The tab layout's now-playing sheet; made when the mini player opens it.
NowPlayingSheet {
    id: page
    required property MainWindowController controller
    objectName: "nowPlayingSheetView"
    presenter: page.controller.nowPlaying.sheet
    Connections {
        target: page.controller.nowPlaying.sheet
        function onDismissRequested() { page.controller.state.showFullPlayer = false }
    }
}
