import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Window

// The active tab's content in the split layouts. The satellite, favourites, Music Choice and radio
// lists stay built once made and only the active one is visible, so each keeps its scroll and loaded
// rows; the custom tab's content and the loading, error and empty states exist only while their tab
// is active.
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
    readonly property int activeTab: windowState ? windowState.activeTab : Tab.Satellite
    property QtObject tabs              // TabModel: the tabs' titles
    // The tab layout draws the lists on its pages' ground: no ground of their own, its tint behind the
    // playing row, and rows fading into the page's colours at the lists' edges.
    property bool transparentLists: false
    property color playingRowTint: Theme.cyan
    property color listEdgeTop: Theme.ground
    property color listEdgeBottom: Theme.ground
    function tabTitle(tab) { return tabs ? tabs.tabShortTitle(tab) : "" }
    // The room a tab's content leaves at its top for the window's search field, on the tabs that have
    // one (`tabHasSearch(tab)`): each tab's list keeps its place when the tab changes, since a list
    // moved or resized makes and drops rows.
    property real searchInset: 0
    property var tabHasSearch: (tab) => false
    function topInset(tab) { return tabHasSearch(tab) ? searchInset : 0 }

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
        if (activeTab === Tab.Custom && customStore && customStore.channelCount === 0 && !customStore.isLoading) loadCustom()
    }
    function scrollTarget(tab) {
        const id = windowState ? windowState.resumeScrollId : ""
        const target = WindowRules.restoreScrollTarget(id, activeTab, tab, Theme.isDaylightLook)
        return target === undefined ? null : target
    }
    // The list of the active tab, for keyboard focus (null on tabs without a channel list).
    readonly property Item activeList: activeTab === Tab.Satellite ? satellite.item : activeTab === Tab.Favorites ? favorites.item
                                     : activeTab === Tab.Radio ? radio.item : activeTab === Tab.Music ? music.item
                                     : activeTab === Tab.Custom ? customLoader.list : null

    // Set once the window has drawn its first frame: the lists of the tabs not shown are made after it
    // (or when their tab first shows), so the first frame makes the shown tab's rows only.
    property bool firstFrameDrawn: false
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameDrawn
        function onFrameSwapped() { root.firstFrameDrawn = true }
    }

    // A tab's list: made for the first frame when its tab shows, else after it; then kept, so each keeps
    // its scroll and loaded rows. Only the active one is visible (hidden ones leave the scene, so
    // neither a frame nor the mouse visits them).
    component TabList: Loader {
        id: tabList
        required property int tab
        property bool ready: true
        readonly property bool current: root.activeTab === tab
        property bool shownOnce: false
        onCurrentChanged: if (current) shownOnce = true
        Component.onCompleted: if (current) shownOnce = true
        anchors.fill: parent
        anchors.topMargin: root.topInset(tab)
        clip: true // a row scrolled half out of the list is cut at the list's top, not drawn over the search
        active: ready && (shownOnce || root.firstFrameDrawn)
        visible: current
    }

    TabList {
        id: satellite
        tab: Tab.Satellite
        sourceComponent: ChannelListView {
            objectName: "satelliteList"
            model: root.lists ? root.lists.satelliteModel : null
            playingRowTint: root.playingRowTint
            transparentBackground: root.transparentLists
            scrollToId: root.scrollTarget(Tab.Satellite)
            accessibleName: root.tabTitle(Tab.Satellite)
            edgeTop: root.listEdgeTop
            edgeBottom: root.listEdgeBottom
            onSelect: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        }
    }
    TabList {
        id: favorites
        tab: Tab.Favorites
        sourceComponent: ChannelListView {
            objectName: "favoritesList"
            model: root.lists ? root.lists.favoritesModel : null
            reorderable: model ? model.reorderable : false
            playingRowTint: root.playingRowTint
            transparentBackground: root.transparentLists
            scrollToId: root.scrollTarget(Tab.Favorites)
            accessibleName: root.tabTitle(Tab.Favorites)
            edgeTop: root.listEdgeTop
            edgeBottom: root.listEdgeBottom
            onSelect: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
            onMove: (indexes, destination) => root.moveFavorites(indexes, destination)
        }
    }
    TabList {
        id: music
        objectName: "musicLoader"
        tab: Tab.Music
        ready: root.musicChoiceStore ? root.musicChoiceStore.hasLoaded : root.lists !== null
        sourceComponent: MusicChoiceView {
            objectName: "musicList"
            model: root.lists ? root.lists.musicChoiceModel : null
            playingRowTint: root.playingRowTint
            transparentBackground: root.transparentLists
            scrollToId: root.scrollTarget(Tab.Music)
            // The user's name for the music section ("No Music channels found").
            musicSectionName: root.tabTitle(Tab.Music) !== "" ? root.tabTitle(Tab.Music) : "Music"
            accessibleName: root.tabTitle(Tab.Music)
            onSelect: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        }
    }
    TabList {
        id: radio
        tab: Tab.Radio
        // The directory's popular list is asked for when the radio tab is first shown (not when its
        // list is made ahead of time).
        onShownOnceChanged: if (shownOnce && root.lists) root.lists.radio.appeared()
        sourceComponent: RadioBrowserView {
            objectName: "radioList"
            model: root.lists ? root.lists.radio.model : null
            isLoading: root.lists ? root.lists.radio.isLoading : false
            hasError: root.lists ? root.lists.radio.hasError : false
            errorText: root.lists ? root.lists.radio.error : ""
            playingRowTint: root.playingRowTint
            transparentBackground: root.transparentLists
            accessibleName: root.tabTitle(Tab.Radio)
            onSelect: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
        }
    }

    // The satellite tab: the provider's load covers the list; a failure shows its text with Retry.
    Loader {
        id: providerOverlay
        anchors.fill: parent
        anchors.topMargin: root.topInset(Tab.Satellite)
        active: root.activeTab === Tab.Satellite && root.channelStore !== null
                && (root.channelStore.isLoading || root.channelStore.error !== "")
        sourceComponent: root.channelStore && root.channelStore.isLoading ? channelsLoading : channelsError
    }
    Component { id: channelsLoading; LoadingColumn { objectName: "channelsLoading"; text: "Loading channels…" } }
    Component {
        id: channelsError
        ErrorPanel { objectName: "channelsError"; text: root.channelStore.error; onRetry: root.reloadChannels() }
    }

    // The music tab before the first finished load: the spinner; a failed load shows its error with Retry.
    Loader {
        anchors.fill: parent
        anchors.topMargin: root.topInset(Tab.Music)
        readonly property QtObject store: root.musicChoiceStore
        active: root.activeTab === Tab.Music && store !== null
                && ((store.isLoading && !store.hasLoaded) || store.error !== "")
        sourceComponent: store && store.error !== "" && !store.isLoading ? musicError : musicLoading
    }
    Component { id: musicLoading; LoadingColumn { objectName: "musicLoading"; text: "Loading channels…" } }
    Component {
        id: musicError
        ErrorPanel { objectName: "musicError"; text: root.musicChoiceStore.error; onRetry: root.reloadMusicChoice() }
    }

    // The favourites tab without favourites.
    Loader {
        anchors.fill: parent
        anchors.topMargin: root.topInset(Tab.Favorites)
        active: root.activeTab === Tab.Favorites && root.lists !== null && root.lists.favoritesModel.count === 0
        sourceComponent: EmptyState {
            objectName: "favoritesEmpty"
            filled: true
            symbol: "star"
            label: "No favorites yet"
            description: WindowRules.favoritesEmptyDescription(Theme.isDaylightLook)
            buttonTitle: "Browse channels"
            onAction: root.windowState.activeTab = Tab.Satellite
        }
    }

    // The custom tab: a line per playlist that failed, then the store's channels (searched), their
    // first load, or the way to add some. The store's own channels decide: a search that matches none
    // keeps the list with its no-matches line.
    readonly property var customFailures: customStore && customStore.failures ? customStore.failures : []
    CustomFailureLines {
        id: customFailureLines
        objectName: "customFailures"
        visible: root.activeTab === Tab.Custom && root.customFailures.length > 0
        anchors.top: parent.top
        anchors.topMargin: root.topInset(Tab.Custom)
        anchors.left: parent.left
        anchors.right: parent.right
        failures: root.customFailures
    }
    Loader {
        id: customLoader
        anchors.fill: parent
        anchors.topMargin: root.topInset(Tab.Custom) + (customFailureLines.visible ? customFailureLines.height : 0)
        clip: true
        active: root.activeTab === Tab.Custom
        readonly property Item list: item && item.objectName === "customList" ? item : null
        sourceComponent: {
            if (root.customStore && root.customStore.channelCount > 0) return customList
            return root.customStore && root.customStore.isLoading ? customLoading : customEmpty
        }
    }
    Component {
        id: customList
        ChannelListView {
            objectName: "customList"
            model: root.lists.customModel
            playingRowTint: root.playingRowTint
            transparentBackground: root.transparentLists
            searchQuery: root.windowState.searchText
            accessibleName: root.tabTitle(Tab.Custom)
            edgeTop: root.listEdgeTop
            edgeBottom: root.listEdgeBottom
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

    // A search that leaves a searched list empty says so.
    Text {
        objectName: "searchMiss"
        readonly property Item list: root.activeTab === Tab.Satellite ? satellite.item : customLoader.list
        readonly property int shown: list && list.model ? list.model.count : 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.topInset(root.activeTab) + 48
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: text !== "" && !providerOverlay.active
        text: root.windowState && list ? WindowRules.searchMissLine(root.activeTab, root.windowState.searchText, shown) : ""
        textFormat: Text.PlainText
        font: Theme.themedFont("callout")
        color: Theme.dim
    }

    // The Plex, friends and library tabs: built when first shown and kept, so a page keeps where the user browsed to.
    component BackendPage: Loader {
        required property int tab
        required property Component page
        property bool shownOnce: false
        anchors.fill: parent
        anchors.topMargin: root.topInset(tab)
        readonly property bool current: root.activeTab === tab
        onCurrentChanged: if (current) shownOnce = true
        Component.onCompleted: if (current) shownOnce = true
        sourceComponent: page
        active: shownOnce && page !== null
        visible: current
        enabled: current
    }
    BackendPage { objectName: "plexPage"; tab: Tab.Plex; page: root.plexPage }
    BackendPage { objectName: "friendsPage"; tab: Tab.Friends; page: root.friendsPage }
    BackendPage { objectName: "libraryPage"; tab: Tab.Library; page: root.libraryPage }
}
