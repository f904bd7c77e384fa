import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Window

// The tab layout: one page per tab (its header with the toolbar buttons, the tab's list), the bottom
// chrome with the search bar where the tab offers one and the bottom tab bar.
Item {
    id: page
    property Item window       // the MainWindow with the controller's objects
    readonly property alias searchBar: search
    readonly property int activeTab: window.activeTab
    readonly property bool searchShown: window.tabs !== null && window.windowState !== null
        && WindowRules.tabLayoutSearchVisible(activeTab, Theme.isPaper, window.windowState.paperSearchOpen,
                                              window.windowState.searchText === "",
                                              window.lists ? window.lists.customModel.count > 0 : false)

    ColumnHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.window.tabs ? page.window.tabs.tabShortTitle(page.activeTab) : ""
        ToolbarButton {
            objectName: "tabSecondaryServerButton"
            visible: page.window.controls ? page.window.controls.secondaryServerVisible : false
            symbol: page.window.controls ? page.window.controls.secondaryServerSymbol : "1.circle"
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
            onClicked: page.window.windowState.showSettings = true
        }
    }

    MainChannelList {
        objectName: "mainChannelList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: chrome.top
        windowState: page.window.windowState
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
        onOpenSettings: page.window.windowState.showSettings = true
    }

    Column {
        id: chrome
        objectName: "bottomChrome"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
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
            onFocusChange: (focused) => page.window.windowState.searchFieldFocused = focused
            onClose: page.window.windowState.paperSearchOpen = false
            Component.onCompleted: text = page.window.windowState ? page.window.windowState.searchText : ""
            onTextChanged: if (page.window.windowState) page.window.windowState.searchText = text
            Connections {
                target: page.window.windowState
                function onSearchTextChanged() {
                    if (search.text !== page.window.windowState.searchText) search.text = page.window.windowState.searchText
                }
            }
        }
        Item { width: 1; height: search.visible ? 12 : 0 }
        BottomTabBar {
            objectName: "bottomTabBar"
            width: parent.width
            // Hidden while the search bar is in use.
            visible: !(page.searchShown && (search.focused || search.text !== ""))
            height: visible ? implicitHeight : 0
            tabs: page.window.tabs ? page.window.tabs.tabIcons : []
            activeTag: page.activeTab
            onSelect: (tag) => page.window.windowState.activeTab = tag
            onMore: page.window.windowState.showMoreTabs = true
        }
    }
}
