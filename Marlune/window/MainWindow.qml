import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Window

// The main window's content. It takes the window controller's objects and reports the user's intents
// through signals; the layout follows the look (three columns in the Daylight looks, two in paper and
// classic, the tab layout when asked for) and is rebuilt when the look or its lightness changes.
FocusScope {
    id: root
    // The controller's objects (duck-typed: tests hand in the same types fed with fixture data).
    property QtObject windowState       // WindowState
    property QtObject tabs              // TabModel
    property QtObject lists             // TabListModels
    property QtObject controls          // WindowControls
    property QtObject channelStore: null
    property QtObject musicChoiceStore: null
    property QtObject customStore: null
    property var activeChannel: ({})    // {id, name, ...}, empty when nothing plays
    property var lastChannel: ({})
    property var playerError            // text, or undefined
    property var speakerError
    property bool isReconnecting: false
    property bool tabLayout: false
    // The radio search field's prompt, with the directory's station count once the lists know it.
    property string radioSearchPrompt: lists && lists.radioSearchPrompt ? lists.radioSearchPrompt : "Search stations"
    // The presenters of the settings window and the setup wizard (SettingsSheets); none: no sheets.
    property QtObject sheets: null
    // What the settings pages read besides their presenters: the Plex store and the speaker manager.
    property QtObject plexStore: null
    property QtObject sonosManager: null
    // The now-playing column's view (the app hands in the real one); none: a plain stand-in that
    // shows the channel's name with Stop, or the last channel with Resume.
    property Component nowPlayingView: null
    // The tab layout's now-playing parts: the column object (its `sheet` presenter feeds the mini
    // player), the now-playing sheet the mini player opens (none: the stand-in), and the speaker picker
    // of the audio-output sheet (none: the sheet holds only its title).
    property QtObject nowPlaying: null
    property Component nowPlayingSheetView: null
    property Component outputPickerView: null
    property bool hasLibraryServer: false
    // The Plex, friends and library tabs' pages (see MainChannelList).
    property Component plexPage: null
    property Component friendsPage: null
    property Component libraryPage: null

    signal playChannel(string channelId)
    signal toggleFavorite(string channelId)
    signal moveFavorites(var indexes, int destination)
    signal reloadChannels()
    signal reloadMusicChoice()
    signal loadCustom()
    signal stopPlayback()
    signal resumeLastChannel()
    signal dismissNotice(string source)   // "player", "speaker", "friend" or "settings"

    readonly property string layoutKind: WindowRules.layoutFor(tabLayout, Theme.isDaylightLook)
    readonly property size minimumSize: WindowRules.minimumWindowSize(layoutKind)
    readonly property int activeTab: windowState ? windowState.activeTab : Tab.Satellite
    readonly property Item layoutItem: layout.item

    function focusSearch() {
        if (!layout.item) return
        if (layout.item.focusSearch) layout.item.focusSearch()
        else if (layout.item.searchBar) layout.item.searchBar.focusField()
    }

    Rectangle { anchors.fill: parent; color: Theme.ground }

    // Rebuilt when the look or the layout changes. The tab layout's file (and what it uses) loads only
    // when that layout shows.
    Loader {
        id: layout
        objectName: "layoutLoader"
        anchors.fill: parent
        property string identity: Theme.themeIdentity + "|" + root.layoutKind
        property string builtIdentity: ""
        // A change of look moves the identity more than once (the theme's name, then the layout kind
        // that follows it), and the window's properties can move it while it is made: one build after
        // them all, each a whole tree of lists and chrome.
        onIdentityChanged: Qt.callLater(build)
        Component.onCompleted: build()
        function build() {
            if (identity === builtIdentity) return
            builtIdentity = identity
            active = false
            source = ""
            if (root.layoutKind === "threeColumn" || root.layoutKind === "twoColumn")
                sourceComponent = root.layoutKind === "threeColumn" ? threeColumn : twoColumn
            else
                setSource("qrc:/Marlune/Window/TabLayout.qml", { objectName: "tabLayout", window: root })
            active = true
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        onActivated: root.focusSearch()
    }
    // Ctrl+1 to Ctrl+9 open the visible tabs in their order; Ctrl+, the settings.
    function openTabAt(position) {
        const shown = root.tabs ? root.tabs.tabIcons : []
        if (root.windowState && position < shown.length) root.windowState.activeTab = shown[position].tag
    }
    Shortcut { sequence: "Ctrl+1"; onActivated: root.openTabAt(0) }
    Shortcut { sequence: "Ctrl+2"; onActivated: root.openTabAt(1) }
    Shortcut { sequence: "Ctrl+3"; onActivated: root.openTabAt(2) }
    Shortcut { sequence: "Ctrl+4"; onActivated: root.openTabAt(3) }
    Shortcut { sequence: "Ctrl+5"; onActivated: root.openTabAt(4) }
    Shortcut { sequence: "Ctrl+6"; onActivated: root.openTabAt(5) }
    Shortcut { sequence: "Ctrl+7"; onActivated: root.openTabAt(6) }
    Shortcut { sequence: "Ctrl+8"; onActivated: root.openTabAt(7) }
    Shortcut { sequence: "Ctrl+9"; onActivated: root.openTabAt(8) }
    Shortcut {
        sequence: "Ctrl+,"
        enabled: root.windowState !== null && !root.windowState.showOnboarding
        onActivated: root.windowState.showSettings = true
    }
    // Space stops what plays, unless the control that holds the keyboard takes the key itself (a text
    // field types it, a button is pressed by it): the window sees the keys nothing inside it took.
    readonly property bool hasActiveChannel: activeChannel !== undefined && activeChannel !== null && activeChannel.id !== undefined
    Keys.onSpacePressed: (event) => {
        if (root.hasActiveChannel && !event.isAutoRepeat) root.stopPlayback()
    }
    Component.onCompleted: forceActiveFocus()

    NoticeBanners {
        objectName: "noticeBanners"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 560)
        playerError: root.playerError
        speakerError: root.speakerError
        friendNotice: root.windowState && root.windowState.friendToast !== "" ? root.windowState.friendToast : undefined
        settingsNotice: root.windowState && root.windowState.settingsNotice ? root.windowState.settingsNotice : undefined
        onDismiss: (source) => root.dismissNotice(source)
    }

    SortSheet {
        objectName: "sortSheet"
        controls: root.controls
        windowState: root.windowState
    }

    // The settings window and the setup wizard as modal sheets following the window state. `sheets`
    // makes their presenters as a sheet opens and releases them when it closes; the views get them
    // once, as they are made, so nothing reads a released presenter while a sheet goes.
    WindowSheet {
        id: settingsSheet
        objectName: "settingsSheet"
        preferredWidth: 620
        preferredHeight: 760
        shown: root.windowState !== null && root.sheets !== null && root.windowState.showSettings
        onAboutToShow: {
            root.sheets.presentSettings()
            settingsContent.setSource("qrc:/Marlune/Settings/SettingsWindow.qml", {
                settings: root.sheets.settings,
                layout: root.sheets.layout,
                iconPicker: root.sheets.iconPicker,
                errorLog: root.sheets.errorLog,
                disconnectLog: root.sheets.disconnectLog,
                plexStore: root.plexStore,
                sonosManager: root.sonosManager,
                hasWelcomeTour: true,
                focusMarluneServer: root.windowState.settingsAtMarlune === true,
                focusPlex: root.windowState.settingsAtPlex === true
            })
        }
        onClosed: {
            settingsContent.source = ""
            root.sheets.releaseSettings()
        }
        Loader {
            id: settingsContent
            objectName: "settingsContent"
            anchors.fill: parent
            focus: true
        }
        Connections {
            target: settingsContent.item
            ignoreUnknownSignals: true
            function onWelcomeTour() { root.sheets.welcomeTour() }
        }
    }
    WindowSheet {
        id: onboardingSheet
        objectName: "onboardingSheet"
        preferredWidth: 560
        preferredHeight: 720
        shown: root.windowState !== null && root.sheets !== null && root.windowState.showOnboarding
        onAboutToShow: {
            root.sheets.presentOnboarding()
            onboardingContent.setSource("qrc:/Marlune/Settings/OnboardingView.qml",
                                        { wizard: root.sheets.onboarding })
        }
        onClosed: {
            onboardingContent.source = ""
            root.sheets.releaseOnboarding()
        }
        Loader {
            id: onboardingContent
            objectName: "onboardingContent"
            anchors.fill: parent
            focus: true
        }
    }

    // What the two split layouts share: the list column's search field and list.
    component ListColumn: Item {
        id: column
        clip: true // a row scrolled half out of the list is cut at the list's top, not drawn over the search
        property alias searchBar: search
        readonly property var prompt: WindowRules.splitSearchPrompt(root.activeTab, root.tabs ? root.tabs.shortTitles[root.activeTab] ?? "" : "",
                                                                    root.radioSearchPrompt)
        FloatingSearchBar {
            id: search
            objectName: "windowSearch"
            visible: column.prompt !== undefined
            anchors.top: parent.top
            anchors.topMargin: visible ? 10 : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            height: visible ? implicitHeight : 0
            placeholder: column.prompt === undefined ? "" : column.prompt
            z: 1
            Component.onCompleted: if (root.windowState) text = root.windowState.searchText
            onTextChanged: if (root.windowState) root.windowState.searchText = text
            Connections {
                target: root.windowState
                function onSearchTextChanged() {
                    if (search.text !== root.windowState.searchText) search.text = root.windowState.searchText
                }
            }
        }
        MainChannelList {
            id: mainList
            objectName: "mainChannelList"
            clip: true
            tabs: root.tabs
            anchors.fill: parent
            // Below the search field (10 above it, 6 under it) on the tabs that show it.
            searchInset: search.implicitHeight + 16
            tabHasSearch: (tab) => WindowRules.splitSearchPrompt(tab, root.tabs ? root.tabs.shortTitles[tab] ?? "" : "",
                                                                 root.radioSearchPrompt) !== undefined
            windowState: root.windowState
            lists: root.lists
            channelStore: root.channelStore
            musicChoiceStore: root.musicChoiceStore
            customStore: root.customStore
            plexPage: root.plexPage
            friendsPage: root.friendsPage
            libraryPage: root.libraryPage
            onPlayChannel: (channelId) => root.playChannel(channelId)
            onToggleFavorite: (channelId) => root.toggleFavorite(channelId)
            onMoveFavorites: (indexes, destination) => root.moveFavorites(indexes, destination)
            onReloadChannels: root.reloadChannels()
            onReloadMusicChoice: root.reloadMusicChoice()
            onLoadCustom: root.loadCustom()
            onOpenSettings: root.windowState.showSettings = true
        }
    }

    component DetailColumn: Item {
        ColumnHeader {
            id: detailHeader
            anchors.left: parent.left
            anchors.right: parent.right
            WindowToolbar { objectName: "windowToolbar"; controls: root.controls; visible: root.controls !== null }
        }
        Loader {
            objectName: "nowPlayingColumn"
            anchors.top: detailHeader.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            sourceComponent: root.nowPlayingView !== null ? root.nowPlayingView : standInColumn
        }
    }

    Component {
        id: standInColumn
        NowPlayingColumn {
            activeChannel: root.activeChannel
            lastChannel: root.lastChannel
            isReconnecting: root.isReconnecting
            onStop: root.stopPlayback()
            onResume: root.resumeLastChannel()
        }
    }

    component Divider: Rectangle { implicitWidth: 1; color: Theme.line }

    Component {
        id: threeColumn
        SplitView {
            id: threeSplit
            objectName: "threeColumnLayout"
            readonly property var sidebarWidth: WindowRules.sidebarWidth("threeColumn")
            readonly property var contentColumnWidth: WindowRules.contentWidth("threeColumn")
            readonly property alias searchBar: listColumn.searchBar
            orientation: Qt.Horizontal
            handle: Rectangle { implicitWidth: 1; color: Theme.line }
            TabSidebar {
                objectName: "sidebar"
                SplitView.minimumWidth: threeSplit.sidebarWidth.min
                SplitView.preferredWidth: threeSplit.sidebarWidth.ideal
                SplitView.maximumWidth: threeSplit.sidebarWidth.max
                tabs: root.tabs ? root.tabs.tabIcons : []
                activeTab: root.activeTab
                onSelect: (tag) => root.windowState.activeTab = tag
            }
            Item {
                objectName: "contentColumn"
                SplitView.minimumWidth: threeSplit.contentColumnWidth.min
                SplitView.preferredWidth: threeSplit.contentColumnWidth.ideal
                SplitView.maximumWidth: threeSplit.contentColumnWidth.max
                ColumnHeader {
                    id: contentHeader
                    anchors.left: parent.left
                    anchors.right: parent.right
                    title: root.tabs ? root.tabs.shortTitles[root.activeTab] ?? "" : ""
                }
                ListColumn {
                    id: listColumn
                    anchors.top: contentHeader.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                }
            }
            DetailColumn {
                objectName: "detailColumn"
                SplitView.fillWidth: true
            }
        }
    }

    Component {
        id: twoColumn
        SplitView {
            id: twoSplit
            objectName: "twoColumnLayout"
            readonly property var sidebarWidth: WindowRules.sidebarWidth("twoColumn")
            readonly property alias searchBar: listColumn.searchBar
            orientation: Qt.Horizontal
            handle: Rectangle { implicitWidth: 1; color: Theme.line }
            Item {
                objectName: "sidebar"
                SplitView.minimumWidth: twoSplit.sidebarWidth.min
                SplitView.preferredWidth: twoSplit.sidebarWidth.ideal
                SplitView.maximumWidth: twoSplit.sidebarWidth.max
                Rectangle { anchors.fill: parent; color: Theme.ground }
                TopTabBar {
                    id: topTabs
                    objectName: "topTabBar"
                    anchors.top: parent.top
                    anchors.topMargin: 8
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    height: implicitHeight
                    tabs: root.tabs ? root.tabs.tabItems : []
                    activeTab: root.activeTab
                    onSelect: (tag) => root.windowState.activeTab = tag
                }
                Rectangle {
                    id: topDivider
                    anchors.top: topTabs.bottom
                    width: parent.width
                    height: 1
                    color: Theme.line
                }
                ListColumn {
                    id: listColumn
                    anchors.top: topDivider.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                }
            }
            DetailColumn {
                objectName: "detailColumn"
                SplitView.fillWidth: true
            }
        }
    }
}
