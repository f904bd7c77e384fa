import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Lists
import Marlune.App

// The main window's root. It shows a plain stand-in for the window's layouts (a tab column, the
// active tab's channel list and a line saying what plays) until the layouts of every look replace
// it; the logic behind it is the controller's. A change of look (theme identity) rebuilds the tree.
ApplicationWindow {
    id: window
    required property MainWindowController controller
    // The update checker: started each time the window shows (it checks once per process and then
    // every 12 hours); its offer shows as an alert.
    required property QtObject updates
    width: 1100
    height: 700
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

    Loader {
        id: layout
        anchors.fill: parent
        sourceComponent: standIn
        property string identity: Theme.themeIdentity
        onIdentityChanged: { active = false; active = true }
    }

    Component {
        id: standIn
        RowLayout {
            spacing: 0
            ListView {
                id: tabColumn
                objectName: "tabColumn"
                Layout.preferredWidth: 200
                Layout.fillHeight: true
                model: window.controller.tabs.tabItems
                delegate: ItemDelegate {
                    required property var modelData
                    width: tabColumn.width
                    highlighted: modelData.tag === window.controller.state.activeTab
                    contentItem: Text {
                        text: parent.modelData.label
                        textFormat: Text.PlainText
                        color: parent.highlighted ? Theme.accent : Theme.ink
                        font: Theme.themedFont("body")
                    }
                    onClicked: window.controller.state.activeTab = modelData.tag
                }
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextField {
                    Layout.fillWidth: true
                    Layout.margins: 8
                    placeholderText: "Search channels"
                    text: window.controller.state.searchText
                    onTextEdited: window.controller.state.searchText = text
                }
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readonly property int tab: window.controller.state.activeTab
                    sourceComponent: tab === 4 ? radioList : tab === 1 ? musicList : channelList
                }
                Text {
                    objectName: "nowPlayingLine"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.dim
                    text: window.controller.activeChannel.name !== undefined
                          ? window.controller.activeChannel.name : ""
                }
            }
        }
    }

    Component {
        id: channelList
        ChannelListView {
            readonly property int tab: window.controller.state.activeTab
            model: tab === 2 ? window.controller.lists.favoritesModel
                 : tab === 5 ? window.controller.lists.customModel
                 : window.controller.lists.satelliteModel
            reorderable: tab === 2 && window.controller.lists.favoritesModel.reorderable
            scrollToId: window.controller.state.resumeScrollId !== "" ? window.controller.state.resumeScrollId : undefined
            onSelect: (channelId) => window.controller.playChannelId(channelId)
            onToggleFavorite: (channelId) => window.controller.toggleFavorite(channelId)
            onMove: (indexes, destination) => window.controller.moveFavorites(indexes, destination)
        }
    }
    Component {
        id: musicList
        MusicChoiceView {
            model: window.controller.lists.musicChoiceModel
            musicSectionName: window.controller.tabs.tabShortTitle(1)
            onSelect: (channelId) => window.controller.playChannelId(channelId)
            onToggleFavorite: (channelId) => window.controller.toggleFavorite(channelId)
        }
    }
    Component {
        id: radioList
        RadioBrowserView {
            model: window.controller.lists.radio.model
            isLoading: window.controller.lists.radio.isLoading
            hasError: window.controller.lists.radio.hasError
            errorText: window.controller.lists.radio.error
            onAppeared: window.controller.lists.radio.appeared()
            onSelect: (channelId) => window.controller.playChannelId(channelId)
            onToggleFavorite: (channelId) => window.controller.toggleFavorite(channelId)
        }
    }
}
