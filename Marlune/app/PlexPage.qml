import QtQuick
import Marlune.App
import Marlune.Plex

// The Plex tab's page; the window makes it (and loads its module) when the tab first shows.
PlexBrowseView {
    id: page
    required property MainWindowController controller
    objectName: "plexBrowser"
    store: page.controller.plex
    currentTrackId: page.controller.player.currentPlexTrackId
    offersSettings: true
    onPlay: (row) => page.controller.playPlexRow(row)
    onOpenSettings: {
        page.controller.state.settingsAtPlex = true
        page.controller.state.showSettings = true
    }
}
