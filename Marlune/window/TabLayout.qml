import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Nowplaying
import Marlune.Window

// The tab layout: one page per tab (its bar with the title and toolbar buttons, or in the paper look
// the paper page header holding them; the tab's list), the bottom chrome (the search bar where the tab offers one, the
// mini player or resume bar, the bottom tab bar) and the layout's sheets: More, the audio output and
// the now-playing sheet the mini player opens.
Item {
    id: page
    property Item window       // the MainWindow with the controller's objects
    readonly property alias searchBar: search
    readonly property int activeTab: window.activeTab
    readonly property QtObject windowState: window.windowState
    readonly property bool hasCustomChannels: window.lists ? window.lists.customModel.count > 0 : false
    readonly property bool searchShown: window.tabs !== null && windowState !== null
        && WindowRules.tabLayoutSearchVisible(activeTab, Theme.isPaper, windowState.paperSearchOpen,
                                              windowState.searchText === "", hasCustomChannels)
    // While the search bar is in use the player bar and the tab bar make room for the keyboard.
    readonly property bool searchInUse: searchShown && (search.focused || search.text !== "")
    readonly property bool offersSearch: WindowRules.tabSupportsSearch(activeTab, hasCustomChannels,
                                                                       window.hasLibraryServer)
    readonly property bool hasActiveChannel: window.hasActiveChannel
    readonly property bool hasLastChannel: window.lastChannel !== undefined && window.lastChannel !== null
                                           && window.lastChannel.id !== undefined
    // The now-playing sheet's presenter (track, artwork, song transport), when the app gives one.
    readonly property QtObject nowPlayingSheet: window.nowPlaying ? window.nowPlaying.sheet : null

    // Ctrl+F: the paper look keeps its search bar closed until asked, so the key opens it first.
    function focusSearch() {
        if (Theme.isPaper && offersSearch && windowState && !windowState.paperSearchOpen)
            windowState.paperSearchOpen = true
        search.focusField()
    }

    // A tab without search closes the paper search.
    onActiveTabChanged: {
        if (windowState && !WindowRules.tabSupportsSearch(activeTab, hasCustomChannels, window.hasLibraryServer))
            windowState.paperSearchOpen = false
    }

    // The page's ground and list come before its bar in the keyboard's order: Tab goes from the search
    // bar to the list, then on to the bar's buttons and the mini player, as in the split layouts.

    // The page's ground: black with the playing channel's tint running down from the top on the tabs
    // of channel lists in the dark looks; the palette's ground elsewhere (a light palette's dark text
    // would vanish on black).
    Rectangle {
        id: pageGround
        objectName: "pageBackground"
        anchors.fill: list
        readonly property bool tinted: WindowRules.tabPageTinted(page.activeTab, Theme.isPaper, Theme.isLight)
        property color tint: page.windowState && page.windowState.listTint !== undefined ? page.windowState.listTint
                                                                                          : Qt.rgba(0, 0.478, 1, 0.7)
        Behavior on tint { ColorAnimation { duration: 800; easing.type: Easing.InOutQuad } }
        // Where the rows fade out at the list's edges, the colour they fade into.
        readonly property color topEdge: tinted ? Qt.rgba(tint.r * tint.a * 0.55, tint.g * tint.a * 0.55,
                                                          tint.b * tint.a * 0.55, 1) : Theme.ground
        readonly property color bottomEdge: tinted ? "black" : Theme.ground
        color: tinted ? "black" : Theme.ground
        Rectangle {
            anchors.fill: parent
            visible: pageGround.tinted
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(pageGround.tint.r, pageGround.tint.g, pageGround.tint.b, pageGround.tint.a * 0.55) }
                GradientStop { position: 0.35; color: Qt.rgba(pageGround.tint.r, pageGround.tint.g, pageGround.tint.b, pageGround.tint.a * 0.2) }
                GradientStop { position: 1; color: "black" }
            }
        }
    }

    MainChannelList {
        id: list
        objectName: "mainChannelList"
        clip: true // rows end where the bottom chrome begins
        anchors.top: chips.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: chrome.top
        transparentLists: true
        playingRowTint: pageGround.tint
        listEdgeTop: pageGround.topEdge
        listEdgeBottom: pageGround.bottomEdge
        windowState: page.windowState
        tabs: page.window.tabs
        lists: page.window.lists
        channelStore: page.window.channelStore
        musicChoiceStore: page.window.musicChoiceStore
        customStore: page.window.customStore
        plexPage: page.window.plexPage
        friendsPage: page.window.friendsPage
        libraryPage: page.window.libraryPage
        onPlayChannel: (channelId) => page.window.playChannel(channelId)
        onToggleFavorite: (channelId) => page.window.toggleFavorite(channelId)
        onMoveFavorites: (indexes, destination) => page.window.moveFavorites(indexes, destination)
        onReloadChannels: page.window.reloadChannels()
        onReloadMusicChoice: page.window.reloadMusicChoice()
        onLoadCustom: page.window.loadCustom()
        onOpenSettings: page.windowState.showSettings = true
    }

    // The page's bar: its title and the toolbar buttons. The paper look's page header takes its place
    // (one title and one settings button, not two).
    ColumnHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !Theme.isPaper
        height: visible ? implicitHeight : 0
        title: page.window.tabs ? page.window.tabs.shortTitles[page.activeTab] ?? "" : ""
        ToolbarButton {
            objectName: "tabSecondaryServerButton"
            visible: page.window.controls ? page.window.controls.secondaryServerVisible : false
            symbol: page.window.controls ? page.window.controls.secondaryServerSymbol : "1.circle"
            help: "Toggle secondary server"
            onClicked: page.window.controls.toggleSecondaryServer()
        }
        ToolbarButton {
            objectName: "tabSortButton"
            visible: page.window.controls ? page.window.controls.sortVisible : false
            symbol: "line.3.horizontal.decrease"
            help: "Sort"
            onClicked: page.window.controls.openSortSheet()
        }
        ToolbarButton {
            objectName: "tabSettingsButton"
            symbol: "gear"
            help: "Settings"
            onClicked: page.windowState.showSettings = true
        }
    }

    // The paper look's page header: eyebrow and title, with search, audio output and settings.
    Loader {
        id: paperHeader
        objectName: "paperHeaderLoader"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        active: Theme.isPaper
        height: active && item ? item.implicitHeight : 0
        sourceComponent: PaperHeader {
            objectName: "paperHeader"
            readonly property var texts: WindowRules.pageHeader(page.activeTab, page.window.tabs
                                                                ? page.window.tabs.shortTitles[page.activeTab] ?? "" : "")
            eyebrow: texts.eyebrow
            title: texts.title
            ToolbarButton {
                objectName: "tabSecondaryServerButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.window.controls ? page.window.controls.secondaryServerVisible : false
                symbol: page.window.controls ? page.window.controls.secondaryServerSymbol : "1.circle"
                help: "Toggle secondary server"
                onClicked: page.window.controls.toggleSecondaryServer()
            }
            ToolbarButton {
                objectName: "tabSortButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.window.controls ? page.window.controls.sortVisible : false
                symbol: "line.3.horizontal.decrease"
                help: "Sort"
                onClicked: page.window.controls.openSortSheet()
            }
            PaperIconCircle {
                objectName: "paperSearchButton"
                visible: page.offersSearch
                readonly property bool open: page.windowState.paperSearchOpen
                glyph: open ? "close" : "search"
                label: open ? "Close search" : "Search"
                color: Theme.dim
                glyphSize: 23
                onAction: {
                    if (open) {
                        page.windowState.searchText = ""
                        page.windowState.paperSearchOpen = false
                    } else {
                        page.windowState.paperSearchOpen = true
                    }
                }
            }
            PaperIconCircle {
                objectName: "paperOutputButton"
                glyph: "cast"
                label: "Send audio to"
                color: Theme.dim
                glyphSize: 23
                onAction: page.windowState.showHeaderSonosPicker = true
            }
            PaperIconCircle {
                objectName: "paperSettingsButton"
                glyph: "settings"
                label: "Settings"
                color: Theme.dim
                glyphSize: 23
                onAction: page.windowState.showSettings = true
            }
        }
    }

    // The paper look's genre chips over the satellite list, when the lineup has genres.
    Loader {
        id: chips
        objectName: "paperChipsLoader"
        anchors.top: paperHeader.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        readonly property QtObject store: page.window.channelStore
        active: Theme.isPaper && page.activeTab === Tab.Satellite && page.window.controls !== null
                && page.window.controls.genreOptions.length > 0
                && !(store && (store.isLoading || store.error !== ""))
        height: active && item ? item.implicitHeight : 0
        sourceComponent: PaperChips {
            objectName: "paperChips"
            options: page.window.controls.genreOptions
            selected: page.windowState.paperGenre !== "" ? page.windowState.paperGenre : undefined
            onChosen: (option) => page.windowState.paperGenre = option === undefined ? "" : option
        }
    }

    // Top to bottom: the search bar, the player bar and the tab bar. They are declared in the keyboard's
    // order instead (player, tab bar, search): the search bar in use hides the two others, so the Tab
    // key reaches them before it.
    Item {
        id: chrome
        objectName: "bottomChrome"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        readonly property real searchBlock: search.visible ? search.implicitHeight + 12 : 0
        height: searchBlock + playerBar.height + tabBar.height
        // The pages read the chrome's height as their lists' bottom inset.
        onHeightChanged: if (page.windowState && page.windowState.bottomChromeHeight !== undefined)
                             page.windowState.bottomChromeHeight = height
        // The mini player while a channel is current, else the resume bar for the last channel.
        Loader {
            id: playerBar
            objectName: "playerBar"
            y: chrome.searchBlock
            width: parent.width
            active: page.hasActiveChannel || page.hasLastChannel
            visible: active && !page.searchInUse
            height: visible && item ? item.implicitHeight : 0
            sourceComponent: page.hasActiveChannel ? miniPlayer : resumeBar
        }
        BottomTabBar {
            id: tabBar
            objectName: "bottomTabBar"
            y: chrome.searchBlock + playerBar.height
            width: parent.width
            visible: !page.searchInUse
            height: visible ? implicitHeight : 0
            tabs: page.window.tabs ? page.window.tabs.tabIcons : []
            activeTag: page.activeTab
            onSelect: (tag) => page.windowState.activeTab = tag
            onMore: page.windowState.showMoreTabs = true
        }
        FloatingSearchBar {
            id: search
            objectName: "tabSearch"
            visible: page.searchShown
            x: 16
            width: parent.width - 32
            height: visible ? implicitHeight : 0
            placeholder: WindowRules.tabLayoutSearchPrompt(page.activeTab, page.window.radioSearchPrompt)
            autoFocus: Theme.isPaper
            hasClose: Theme.isPaper
            onFocusChange: (focused) => page.windowState.searchFieldFocused = focused
            onClose: page.windowState.paperSearchOpen = false
            Component.onCompleted: text = page.windowState ? page.windowState.searchText : ""
            onTextChanged: if (page.windowState) page.windowState.searchText = text
            Connections {
                target: page.windowState
                function onSearchTextChanged() {
                    if (search.text !== page.windowState.searchText) search.text = page.windowState.searchText
                }
            }
        }
    }

    Component {
        id: miniPlayer
        MiniPlayer {
            objectName: "miniPlayer"
            readonly property QtObject np: page.nowPlayingSheet
            readonly property var channel: page.window.activeChannel
            readonly property var texts: WindowRules.miniPlayerTexts(channel, np ? np.trackTitle : "",
                                                                      np ? np.trackArtist : "")
            // Song controls only while a library song plays through the song queue.
            readonly property bool songControls: np !== null && np.showSongTransport
            readonly property QtObject player: np ? np.player : null
            title: texts.title
            subtitle: texts.subtitle
            artURL: np && np.artworkURL !== "" ? np.artworkURL : (channel.logo ? channel.logo : undefined)
            isReconnecting: page.window.isReconnecting
            progress: np ? (now) => {
                if (songControls)
                    return player && player.queueDuration > 0
                        ? Math.min(1, player.queueElapsed / player.queueDuration) : undefined
                return np.songFraction()
            } : undefined
            songIsPlaying: songControls && player ? player.isPlaying : undefined
            hasPlayPause: songControls
            hasPrevious: songControls
            hasNext: songControls
            onTapped: page.windowState.showFullPlayer = true
            onStop: page.window.stopPlayback()
            onPlayPause: player.isPlaying ? player.pauseQueue() : player.resumeQueue()
            onPrevious: np.previous()
            onNext: np.next()
        }
    }
    Component {
        id: resumeBar
        ResumeBar {
            objectName: "resumeBar"
            channelId: page.window.lastChannel.id
            name: page.window.lastChannel.name !== undefined ? page.window.lastChannel.name : ""
            logo: page.window.lastChannel.logo !== undefined ? page.window.lastChannel.logo : ""
            onResume: page.window.resumeLastChannel()
        }
    }

    MoreTabsSheet {
        objectName: "moreTabsSheet"
        windowState: page.windowState
        tabs: page.window.tabs ? page.window.tabs.tabIcons : []
    }

    // The audio-output sheet: the speaker picker for the active channel, else the last one; with
    // neither it has no content.
    SheetPopup {
        id: outputSheet
        objectName: "outputSheet"
        readonly property var channel: page.hasActiveChannel ? page.window.activeChannel
                                       : page.hasLastChannel ? page.window.lastChannel : undefined
        shown: page.windowState && page.windowState.showHeaderSonosPicker === true
        sheetHeight: parent ? parent.height * 0.6 : 420
        onDismissed: page.windowState.showHeaderSonosPicker = false
        contentItem: Item {
            Text {
                id: outputTitle
                objectName: "outputSheetTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 18
                text: "Send audio to"
                textFormat: Text.PlainText
                font: Theme.themedFont("headline")
                color: Theme.ink
            }
            // With speaker output off no picker is offered: the sheet says how to switch it on.
            Text {
                objectName: "outputSheetHint"
                readonly property string hint: WindowRules.outputSheetHint(outputSheet.channel,
                                                                           page.window.outputPickerView !== null)
                visible: hint !== ""
                anchors.top: outputTitle.bottom
                anchors.topMargin: 24
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                text: hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.themedFont("body")
                color: Theme.dim
            }
            Loader {
                objectName: "outputPicker"
                anchors.top: outputTitle.bottom
                anchors.topMargin: 12
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                active: outputSheet.visible && outputSheet.channel !== undefined && page.window.outputPickerView !== null
                sourceComponent: page.window.outputPickerView
                onLoaded: if ("channel" in item) item.channel = Qt.binding(() => outputSheet.channel)
            }
        }
    }

    // The now-playing sheet over the whole window while the mini player asked for it. It closes with
    // Escape, and by itself when nothing plays any more for a moment (a new channel starting right
    // after a stop keeps it open).
    Popup {
        id: fullPlayer
        objectName: "nowPlayingSheetPopup"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        focus: true
        visible: page.windowState !== null && page.windowState.showFullPlayer === true
        closePolicy: Popup.CloseOnEscape
        onClosed: if (page.windowState.showFullPlayer) page.windowState.showFullPlayer = false
        background: Rectangle { color: Theme.ground }
        // Here the sheet is a sheet, not a pane: the Daylight and paper sheets show their own Close.
        onAboutToShow: if (page.nowPlayingSheet && "inPane" in page.nowPlayingSheet) page.nowPlayingSheet.inPane = false
        // A sheet without a Close of its own (the classic look's, the stand-in) gets the window's pill,
        // in a strip of its own above the sheet.
        readonly property bool ownClose: page.window.nowPlayingSheetView !== null && !Theme.isClassic
        contentItem: Item {
            Loader {
                objectName: "nowPlayingSheet"
                anchors.fill: parent
                anchors.topMargin: fullPlayer.ownClose ? 0 : 38
                active: fullPlayer.visible
                sourceComponent: page.window.nowPlayingSheetView !== null ? page.window.nowPlayingSheetView
                                                                           : standInSheet
            }
            // A dark pill with a white mark, seen on the light and the dark sheets alike.
            AbstractButton {
                objectName: "closeNowPlayingSheet"
                visible: !fullPlayer.ownClose
                anchors.top: parent.top
                anchors.topMargin: 6
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 26
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                background: Rectangle { radius: 13; color: Qt.rgba(0, 0, 0, parent.down ? 0.45 : 0.28) }
                FocusRing { shown: parent.visualFocus; radius: 16 }
                contentItem: Item {
                    SymbolIcon { anchors.centerIn: parent; symbol: "chevron.down"; size: 15; color: "white" }
                }
                onClicked: page.windowState.showFullPlayer = false
            }
        }
    }
    Component {
        id: standInSheet
        NowPlayingColumn {
            activeChannel: page.window.activeChannel
            lastChannel: page.window.lastChannel
            isReconnecting: page.window.isReconnecting
            onStop: page.window.stopPlayback()
            onResume: page.window.resumeLastChannel()
        }
    }
    Timer {
        id: closeWhenIdle
        interval: 300
        onTriggered: if (!page.hasActiveChannel && page.windowState.showFullPlayer)
                         page.windowState.showFullPlayer = false
    }
    onHasActiveChannelChanged: hasActiveChannel ? closeWhenIdle.stop() : closeWhenIdle.restart()
}
