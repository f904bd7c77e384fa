import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Nowplaying
import Marlune.Sonos
import Marlune.App
import Marlune.Window

// The main window's root: the layouts of every look (MainWindow) bound to the controller, which holds
// the logic; the window's minimum size follows the layout shown. What the first frame does not show
// (the Plex, friends and library pages, the tab layout's now-playing sheet, the update alert) is in
// files of its own, loaded with their modules when first needed, so a start loads and builds less.
ApplicationWindow {
    id: window
    required property MainWindowController controller
    // The update checker: started each time the window shows (it checks once per process and then
    // every 12 hours); its offer shows as an alert.
    required property QtObject updates
    width: 1100
    height: 700
    minimumWidth: content.minimumSize.width
    minimumHeight: content.minimumSize.height
    visible: true
    title: "Marlune"
    color: Theme.ground

    // The desktop's appearance, read by every binding below through the theme.
    readonly property int styleTick: controller.appearance.styleTick

    function shown() {
        controller.windowShown()
        updates.start()
    }
    onVisibleChanged: if (visible) shown()
    Component.onCompleted: if (visible) shown()

    Loader {
        active: window.updates.hasOffer
        Component.onCompleted: setSource("qrc:/Marlune/App/UpdateAlert.qml", { updates: window.updates })
    }

    // A page in a file of its own, given the controller when it is made.
    component Page: Loader {
        id: page
        required property string file
        required property MainWindowController controller
        Component.onCompleted: setSource("qrc:/Marlune/App/" + page.file, { controller: page.controller })
    }

    // The window's content: the layouts of every look, fed by the controller.
    MainWindow {
        id: content
        objectName: "mainWindow"
        anchors.fill: parent
        windowState: window.controller.state
        tabs: window.controller.tabs
        lists: window.controller.lists
        controls: window.controller.controls
        channelStore: window.controller.channelStore
        musicChoiceStore: window.controller.musicChoice
        customStore: window.controller.customStore
        activeChannel: window.controller.activeChannel
        lastChannel: window.controller.lastChannel
        playerError: window.controller.playerNotice
        speakerError: window.controller.speakerNotice
        isReconnecting: window.controller.player.isReconnecting
        tabLayout: window.controller.tabLayout
        nowPlaying: window.controller.nowPlaying
        hasLibraryServer: window.controller.library !== null && window.controller.library.baseURL !== ""
        nowPlayingSheetView: Component { Page { file: "NowPlayingSheetPage.qml"; controller: window.controller } }
        sheets: window.controller.sheets
        plexStore: window.controller.plex
        sonosManager: window.controller.speakers
        // Offered only while speaker output is on, as in the now-playing views.
        outputPickerView: window.controller.offeredSpeakers !== null ? outputPicker : null
        friendsPage: Component { Page { file: "FriendsPage.qml"; controller: window.controller } }
        nowPlayingView: Component {
            NowPlayingColumnView {
                objectName: "nowPlayingView"
                column: window.controller.nowPlaying
                sonosPicker: Component { SonosPickerSheet {} }
                roomsButton: Component { SonosRoomsVolumeButton {} }
            }
        }
        plexPage: Component { Page { file: "PlexPage.qml"; controller: window.controller } }
        libraryPage: Component { Page { file: "LibraryPage.qml"; controller: window.controller } }
        onPlayChannel: (channelId) => window.controller.playChannelId(channelId)
        onToggleFavorite: (channelId) => window.controller.toggleFavorite(channelId)
        onMoveFavorites: (indexes, destination) => window.controller.moveFavorites(indexes, destination)
        onReloadChannels: window.controller.reloadChannels()
        onReloadMusicChoice: window.controller.reloadMusicChoice()
        onLoadCustom: window.controller.loadCustomIfNeeded()
        onStopPlayback: window.controller.stopAllOutputs()
        onResumeLastChannel: window.controller.resumeLastChannel()
        onDismissNotice: (source) => window.controller.dismissNotice(source)
    }

    Component {
        id: outputPicker
        SonosPickerSheet {
            sonosManager: window.controller.offeredSpeakers
            onStopLocalPlayback: window.controller.player.stop()
            onDone: window.controller.state.showHeaderSonosPicker = false
        }
    }
}
