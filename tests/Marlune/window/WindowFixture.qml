import QtQuick
import Marlune.Ui
import Marlune.Lists
import Marlune.Window

// The main window over stand-ins of the controller's objects (same property names), fed with the row
// models the test fills. Intents the window reports are recorded in `intents`. `sheets` (the real
// settings and wizard presenters, when the test hands them in) reaches the state as the window
// controller does.
Item {
    id: fixture
    property ChannelListModel satelliteModel
    property ChannelListModel musicChoiceModel
    property ChannelListModel favoritesModel
    property ChannelListModel customModel
    property ChannelListModel radioModel
    property bool tabLayout: false
    property var playerError
    property var speakerError
    property var activeChannel: ({})
    property var lastChannel: ({})
    property var intents: []
    // The now-playing column's sheet presenter as the mini player reads it; on only when asked for.
    property bool withSongInfo: false
    property QtObject nowPlayingColumn: QtObject {
        property QtObject sheet: QtObject {
            property string trackTitle: "Blue Moon"
            property string trackArtist: "Night Shift"
            property string artworkURL: ""
            property bool showSongTransport: false
            property QtObject player: null
            function songFraction() { return 0.4 }
            function previous() { fixture.record("previous") }
            function next() { fixture.record("next") }
        }
    }
    property QtObject sheets: null
    // The now-playing sheet the tab layout's mini player opens (none: the window's stand-in).
    property Component nowPlayingSheetView: null
    readonly property alias window: main
    function record(text) { intents = intents.concat([text]) }
    // How many layouts the window has built (each is a whole tree of lists and chrome).
    property int layoutsBuilt: 0

    property QtObject windowState: QtObject {
        property int activeTab: 0
        property string searchText: ""
        property string resumeScrollId: ""
        property string friendToast: ""
        property string settingsNotice: ""
        property bool showSettings: false
        property bool settingsAtMarlune: false
        property bool settingsAtPlex: false
        property bool showOnboarding: false
        property bool paperSearchOpen: false
        property bool searchFieldFocused: false
        property bool showMoreTabs: false
        property bool showSortSheet: false
        property real sortSheetHeight: 220
        property bool showHeaderSonosPicker: false
        property bool showFullPlayer: false
        property real bottomChromeHeight: 0
        property string paperGenre: ""
        property color listTint: Qt.rgba(0, 122 / 255, 1, 0.7)
    }
    property QtObject tabs: QtObject {
        property var titles: ({0: "Satellite", 1: "Music", 2: "Favorites", 3: "Plex", 4: "Radio", 5: "Custom",
                                        6: "Friends", 7: "Marlune"})
        readonly property var symbols: ({0: "antenna.radiowaves.left.and.right", 1: "music.note", 2: "star", 3: "play.tv",
                                         4: "radio", 5: "square.grid.2x2", 6: "person.2",
                                         7: "externaldrive.connected.to.line.below"})
        property var order: [0, 1, 4, 5, 2]
        property var tabIcons: order.map(tag => ({tag: tag, shortTitle: titles[tag], systemImage: symbols[tag]}))
        property var tabItems: order.map(tag => ({tag: tag, label: titles[tag]}))
        property var shortTitles: [0, 1, 2, 3, 4, 5, 6, 7].map(tag => titles[tag])
        function tabShortTitle(tab) { return titles[tab] !== undefined ? titles[tab] : "" }
    }
    property QtObject channelStore: QtObject { property bool isLoading: false; property string error: "" }
    property QtObject musicChoiceStore: QtObject {
        property bool isLoading: false
        property bool hasLoaded: true
        property string error: ""
    }
    property QtObject customStore: QtObject {
        property bool isLoading: false
        property int channelCount: 0
        property var failures: []
    }
    property QtObject lists: QtObject {
        property ChannelListModel satelliteModel: fixture.satelliteModel
        property ChannelListModel musicChoiceModel: fixture.musicChoiceModel
        property ChannelListModel favoritesModel: fixture.favoritesModel
        property ChannelListModel customModel: fixture.customModel
        property string radioSearchPrompt: "Search 51,234 stations"
        property QtObject radio: QtObject {
            property ChannelListModel model: fixture.radioModel
            property bool isLoading: false
            property bool hasError: false
            property string error: ""
            function appeared() { fixture.record("radioAppeared") }
        }
    }
    property QtObject controls: QtObject {
        property bool secondaryServerVisible: true
        property string secondaryServerSymbol: "1.circle"
        property bool genreMenuVisible: Theme.isDaylightLook && fixture.windowState.activeTab === 0
        property string genreTitle: "All genres"
        property var genreOptions: ["Pop", "Rock", "Jazz"]
        property bool sortVisible: [0, 1, 2, 5].includes(fixture.windowState.activeTab)
        property string sortMenuSymbol: "arrow.up.arrow.down"
        property int sortIndex: 0
        property var sortOrders: [{value: "provider", label: "Default Order", symbol: "list.number"},
                                  {value: "az", label: "A–Z", symbol: "arrow.up.circle"},
                                  {value: "za", label: "Z–A", symbol: "arrow.down.circle"}]
        function selectSortOrder(index) {
            sortIndex = index
            fixture.windowState.showSortSheet = false
            fixture.record("sort:" + index)
        }
        function selectGenre(genre) { genreTitle = genre === "" ? "All genres" : genre; fixture.record("genre:" + genre) }
        function toggleSecondaryServer() { fixture.record("secondary") }
        function openSettings() { fixture.windowState.showSettings = true }
        function openSortSheet() { fixture.windowState.showSortSheet = true }
    }

    Connections {
        target: fixture.sheets
        function onSaved() { fixture.record("saved") }
        function onSettingsDismissRequested() { fixture.windowState.showSettings = false }
        function onWelcomeTourRequested() {
            fixture.windowState.showSettings = false
            fixture.windowState.showOnboarding = true
        }
        function onOnboardingDone() {
            fixture.record("onboardingDone")
            fixture.windowState.showOnboarding = false
        }
        function onOnboardingCloseRequested() { fixture.windowState.showOnboarding = false }
    }

    MainWindow {
        id: main
        sheets: fixture.sheets
        anchors.fill: parent
        windowState: fixture.windowState
        tabs: fixture.tabs
        lists: fixture.lists
        controls: fixture.controls
        channelStore: fixture.channelStore
        musicChoiceStore: fixture.musicChoiceStore
        customStore: fixture.customStore
        activeChannel: fixture.activeChannel
        lastChannel: fixture.lastChannel
        playerError: fixture.playerError
        speakerError: fixture.speakerError
        tabLayout: fixture.tabLayout
        nowPlaying: fixture.withSongInfo ? fixture.nowPlayingColumn : null
        nowPlayingSheetView: fixture.nowPlayingSheetView
        onPlayChannel: (channelId) => fixture.record("play:" + channelId)
        onToggleFavorite: (channelId) => fixture.record("favorite:" + channelId)
        onReloadChannels: fixture.record("reloadChannels")
        onReloadMusicChoice: fixture.record("reloadMusicChoice")
        onLoadCustom: fixture.record("loadCustom")
        onStopPlayback: fixture.record("stop")
        onResumeLastChannel: fixture.record("resume")
        onDismissNotice: (source) => fixture.record("dismiss:" + source)
        onLayoutItemChanged: if (layoutItem) fixture.layoutsBuilt += 1
    }
}
