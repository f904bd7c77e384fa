import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Nowplaying
import Marlune.Sonos
import Marlune.App
import Marlune.Window
import Marlune.Plex
import Marlune.Friends
import Marlune.Library

// The main window's root: the layouts of every look (MainWindow) bound to the controller, which holds
// the logic; the window's minimum size follows the layout shown.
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

    Dialog {
        id: updateAlert
        objectName: "updateAlert"
        anchors.centerIn: parent
        modal: true
        visible: window.updates.hasOffer
        title: window.updates.alertTitle
        closePolicy: Popup.NoAutoClose
        contentItem: Text {
            text: window.updates.alertMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.ink
            font: Theme.themedFont("body")
        }
        footer: DialogButtonBox {
            Button { text: "Download"; onClicked: window.updates.download() }
            Button { text: "Skip This Version"; onClicked: window.updates.skipThisVersion() }
            Button { text: "Later"; onClicked: window.updates.later() }
        }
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
        nowPlayingSheetView: Component {
            NowPlayingSheet {
                objectName: "nowPlayingSheetView"
                presenter: window.controller.nowPlaying.sheet
                Connections {
                    target: window.controller.nowPlaying.sheet
                    function onDismissRequested() { window.controller.state.showFullPlayer = false }
                }
            }
        }
        sheets: window.controller.sheets
        plexStore: window.controller.plex
        sonosManager: window.controller.speakers
        // Offered only while speaker output is on, as in the now-playing views.
        outputPickerView: window.controller.offeredSpeakers !== null ? outputPicker : null
        friendsPage: Component {
            FriendsView {
                objectName: "friendsView"
                store: window.controller.friends
                onTuneToFriend: (channel) => window.controller.tuneToFriend(channel)
            }
        }
        nowPlayingView: Component {
            NowPlayingColumnView {
                objectName: "nowPlayingView"
                column: window.controller.nowPlaying
                sonosPicker: Component { SonosPickerSheet {} }
                roomsButton: Component { SonosRoomsVolumeButton {} }
            }
        }
        plexPage: Component {
            PlexBrowseView {
                objectName: "plexBrowser"
                store: window.controller.plex
                currentTrackId: window.controller.player.currentPlexTrackId
                offersSettings: true
                onPlay: (row) => window.controller.playPlexRow(row)
                onOpenSettings: {
                    window.controller.state.settingsAtPlex = true
                    window.controller.state.showSettings = true
                }
            }
        }
        libraryPage: Component {
            MarluneLibraryView {
                objectName: "libraryView"
                store: window.controller.library
                actions: window.controller.libraryActions
                // The paper look's tab layout has the window's own search field.
                hasPaperQuery: window.controller.tabLayout && Theme.isPaper
                paperQuery: window.controller.state.searchText
                onOpenSettings: window.controller.controls.openServerSettings()
            }
        }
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
