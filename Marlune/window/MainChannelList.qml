import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Window

// The active tab's content in the split layouts. The satellite, favourites, Music Choice and radio
// lists stay built and only the active one is visible and takes clicks, so each keeps its scroll and
// loaded rows; the custom tab's content and the loading, error and empty states exist only while
// their tab is active.
Item {
    id: root
    property QtObject windowState
    property QtObject lists
    property QtObject channelStore      // isLoading, error
    property QtObject musicChoiceStore  // isLoading, hasLoaded, error
    property QtObject customStore       // isLoading, channelCount
    // The Plex, friends and library tabs' pages (the app hands in the real views; none: the tab is empty).
    property Component plexPage: null
    property Component friendsPage: null
    property Component libraryPage: null
    readonly property int activeTab: windowState ? windowState.activeTab : 0

    signal playChannel(string channelId)
    signal toggleFavorite(string channelId)
    signal moveFavorites(var indexes, int destination)
    signal reloadChannels()
    signal reloadMusicChoice()
    signal openSettings()
    signal loadCustom()

    // The custom store loads when its tab opens empty.
    onActiveTabChanged: loadCustomIfNeeded()
    Component.onCompleted: loadCustomIfNeeded()
    function loadCustomIfNeeded() {
        if (activeTab === 5 && customStore && customStore.channelCount === 0 && !customStore.isLoading) loadCustom()
    }
    function scrollTarget(tab) {
        const id = windowState ? windowState.resumeScrollId : ""
        const target = WindowRules.restoreScrollTarget(id, activeTab, tab, Theme.isDaylightLook)
        return target === undefined ? null : target
    }
    // The list of the active tab, for keyboard focus (null on tabs without a channel list).
    readonly property Item activeList: activeTab === 0 ? satellite : activeTab === 2 ? favorites
                                     : activeTab === 4 ? radio : activeTab === 1 ? musicLoader.item : null

    ChannelListView {
        id: satellite
        objectName: "satelliteList"
        anchors.fill: parent
        model: root.lists ? root.lists.satelliteModel : null
        playingRowTint: Theme.cyan
        scrollToId: root.scrollTarget(0)
        opacity: root.activeTab === 0 ? 1 : 0
        enabled: root.activeTab === 0
        onSelect: (channelId) => root.playChannel(channelId)
        onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
    }
    ChannelListView {
        id: favorites
        objectName: "favoritesList"
        anchors.fill: parent
        model: root.lists ? root.lists.favoritesModel : null
        reorderable: model ? model.reorderable : false
        playingRowTint: Theme.cyan
        scrollToId: root.scrollTarget(2)
        opacity: root.activeTab === 2 ? 1 : 0
        enabled: root.activeTab === 2
        onSelect: (channelId) => root.playChannel(channelId)
        onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        onMove: (indexes, destination) => root.moveFavorites(indexes, destination)
    }
    Loader {
        id: musicLoader
        objectName: "musicLoader"
        anchors.fill: parent
        active: root.musicChoiceStore ? root.musicChoiceStore.hasLoaded : root.lists !== null
        opacity: root.activeTab === 1 ? 1 : 0
        enabled: root.activeTab === 1
        sourceComponent: MusicChoiceView {
            objectName: "musicList"
            model: root.lists ? root.lists.musicChoiceModel : null
            playingRowTint: Theme.cyan
            scrollToId: root.scrollTarget(1)
            onSelect: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        }
    }
    RadioBrowserView {
        id: radio
        objectName: "radioList"
        anchors.fill: parent
        model: root.lists ? root.lists.radio.model : null
        isLoading: root.lists ? root.lists.radio.isLoading : false
        hasError: root.lists ? root.lists.radio.hasError : false
        errorText: root.lists ? root.lists.radio.error : ""
        playingRowTint: Theme.cyan
        opacity: root.activeTab === 4 ? 1 : 0
        enabled: root.activeTab === 4
        onSelect: (channelId) => root.playChannel(channelId)
        onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        // The directory's popular list is asked for when the radio tab is first shown.
        property bool shownOnce: false
        onEnabledChanged: if (enabled && !shownOnce) { shownOnce = true; appeared() }
        Component.onCompleted: if (enabled) { shownOnce = true; appeared() }
        onAppeared: if (root.lists) root.lists.radio.appeared()
    }

    // Tab 0: the provider's load covers the list; a failure shows its text with Retry.
    Loader {
        anchors.fill: parent
        active: root.activeTab === 0 && root.channelStore !== null
                && (root.channelStore.isLoading || root.channelStore.error !== "")
        sourceComponent: root.channelStore && root.channelStore.isLoading ? channelsLoading : channelsError
    }
    Component { id: channelsLoading; LoadingColumn { objectName: "channelsLoading"; text: "Loading channels…" } }
    Component {
        id: channelsError
        ErrorPanel { objectName: "channelsError"; text: root.channelStore.error; onRetry: root.reloadChannels() }
    }

    // Tab 1 before the first finished load: the spinner; a failed load shows its error with Retry.
    Loader {
        anchors.fill: parent
        readonly property QtObject store: root.musicChoiceStore
        active: root.activeTab === 1 && store !== null
                && ((store.isLoading && !store.hasLoaded) || store.error !== "")
        sourceComponent: store && store.error !== "" && !store.isLoading ? musicError : musicLoading
    }
    Component { id: musicLoading; LoadingColumn { objectName: "musicLoading"; text: "Loading channels…" } }
    Component {
        id: musicError
        ErrorPanel { objectName: "musicError"; text: root.musicChoiceStore.error; onRetry: root.reloadMusicChoice() }
    }

    // Tab 2 without favourites.
    Loader {
        anchors.fill: parent
        active: root.activeTab === 2 && root.lists !== null && root.lists.favoritesModel.count === 0
        sourceComponent: EmptyState {
            objectName: "favoritesEmpty"
            filled: true
            symbol: "star"
            label: "No favorites yet"
            description: WindowRules.favoritesEmptyDescription(Theme.isDaylightLook)
            buttonTitle: "Browse channels"
            onAction: root.windowState.activeTab = 0
        }
    }

    // Tab 5: a line per playlist that failed, then the custom channels, their load, or the way to
    // add some.
    readonly property var customFailures: customStore && customStore.failures ? customStore.failures : []
    CustomFailureLines {
        id: customFailureLines
        objectName: "customFailures"
        visible: root.activeTab === 5 && root.customFailures.length > 0
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        failures: root.customFailures
    }
    Loader {
        anchors.fill: parent
        anchors.topMargin: customFailureLines.visible ? customFailureLines.height : 0
        active: root.activeTab === 5
        sourceComponent: {
            const count = root.lists ? root.lists.customModel.count : 0
            if (count > 0) return customList
            return root.customStore && root.customStore.isLoading ? customLoading : customEmpty
        }
    }
    Component {
        id: customList
        ChannelListView {
            objectName: "customList"
            model: root.lists.customModel
            playingRowTint: Theme.cyan
            searchQuery: root.windowState.searchText
            onSelect: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        }
    }
    Component { id: customLoading; LoadingColumn { objectName: "customLoading"; text: "Loading playlists…" } }
    Component {
        id: customEmpty
        EmptyState {
            objectName: "customEmpty"
            readonly property bool failed: root.customFailures.length > 0
            symbol: "square.grid.2x2"
            label: failed ? "No channels from your playlists" : "No custom playlists or stations yet"
            description: failed ? "Check their addresses in Settings > Sources."
                                : "Add an M3U playlist or a one-off station in Settings > Sources."
            buttonTitle: "Open Settings"
            onAction: root.openSettings()
        }
    }

    // Tabs 3, 6 and 7: built when first shown and kept, so a page keeps where the user browsed to.
    component BackendPage: Loader {
        required property int tab
        required property Component page
        property bool shownOnce: false
        anchors.fill: parent
        readonly property bool current: root.activeTab === tab
        onCurrentChanged: if (current) shownOnce = true
        Component.onCompleted: if (current) shownOnce = true
        sourceComponent: page
        active: shownOnce && page !== null
        visible: current
        enabled: current
    }
    BackendPage { objectName: "plexPage"; tab: 3; page: root.plexPage }
    BackendPage { objectName: "friendsPage"; tab: 6; page: root.friendsPage }
    BackendPage { objectName: "libraryPage"; tab: 7; page: root.libraryPage }
}
