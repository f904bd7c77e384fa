import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Settings

// The settings window: the title, the four tabs, the page of the selected tab, and Cancel / Save.
// Pages reached from a row (auto-play, error log, disconnect log) are pushed with a back bar.
Rectangle {
    id: root
    required property SettingsViewModel settings
    required property LayoutSettings layout
    property QtObject plexStore: null
    property QtObject sonosManager: null
    property ErrorLogViewModel errorLog: null
    property DisconnectLogModel disconnectLog: null
    property AppIconPicker iconPicker: null
    property bool hasWelcomeTour: false
    property bool focusMarluneServer: false
    property bool focusPlex: false
    signal welcomeTour()
    readonly property StackView stack: stackView

    implicitWidth: 620
    implicitHeight: 760
    color: Theme.isDaylightLook && Theme.isLight ? Theme.ground2 : Theme.ground
    focus: true

    Shortcut {
        sequence: "Esc"
        onActivated: {
            if (sheet.opened) sheet.close()
            else if (stackView.depth > 1) stackView.pop()
            else root.settings.cancel()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: stackView.depth === 1 && !sheet.opened && root.settings.primaryFormComplete
        onActivated: root.settings.saveAndClose()
    }

    StackView {
        id: stackView
        anchors.fill: parent
        clip: true // a page sliding in or out stays inside the settings window
        initialItem: rootPage
    }

    function push(component, properties) {
        stackView.push(pushedPage, { pageComponent: component, pageProperties: properties })
    }

    Component {
        id: pushedPage
        MacBackRow {
            id: wrapper
            property Component pageComponent
            property var pageProperties
            onBack: stackView.pop()
            Component.onCompleted: {
                const page = pageComponent.createObject(pageArea, pageProperties)
                page.anchors.fill = pageArea
                if (page.dismiss) page.dismiss.connect(() => stackView.pop())
            }
        }
    }

    Component {
        id: rootPage
        ColumnLayout {
            spacing: 0
            // Title row.
            Text {
                Layout.leftMargin: 20
                Layout.topMargin: 22
                text: "Settings"
                color: Theme.ink
                font.family: Theme.paperSans(26, "bold").family
                font.pointSize: Theme.paperSans(26, "bold").pointSize
                font.weight: Font.Bold
                font.letterSpacing: -0.5
            }
            // Tab strip.
            Column {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                Layout.topMargin: 10
                Row {
                    width: parent.width
                    Repeater {
                        model: root.settings.tabTitles
                        delegate: Item {
                            id: tabButton
                            required property string modelData
                            required property int index
                            readonly property bool selected: root.settings.selectedTab === index
                            objectName: "tab_" + modelData
                            width: parent.width / 4
                            height: Math.max(40, tabLabel.implicitHeight)
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData
                            Accessible.selected: selected
                            Text {
                                id: tabLabel
                                anchors.centerIn: parent
                                text: tabButton.modelData
                                color: tabButton.selected ? Theme.ink : Theme.faint
                                font: Theme.paperSans(13, "semibold")
                            }
                            Rectangle {
                                visible: tabButton.selected
                                anchors.bottom: parent.bottom
                                x: 20
                                width: parent.width - 40
                                height: 2.5
                                radius: height / 2
                                color: Theme.accent
                            }
                            TapHandler { onTapped: root.settings.selectedTab = tabButton.index }
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.line }
            }
            // Page area: a new page, scrolled to the top, for every tab and look.
            Flickable {
                id: pageArea
                objectName: "pageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: pageLoader.height + 18 + 56
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                readonly property string identity: root.settings.tabTitles[root.settings.selectedTab] + "|" + Theme.theme
                onIdentityChanged: {
                    pageLoader.active = false
                    pageLoader.active = true
                    contentY = 0
                }
                NumberAnimation {
                    id: scrollAnimation
                    target: pageArea
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.InOutQuad
                }
                function scrollTo(name) {
                    const page = pageLoader.item
                    if (!page) return
                    for (let i = 0; i < page.children.length; ++i) {
                        const card = page.children[i]
                        if (card.objectName !== name) continue
                        scrollAnimation.to = Math.max(0, Math.min(pageLoader.y + card.y,
                                                                  contentHeight - height))
                        scrollAnimation.restart()
                        return
                    }
                }
                Loader {
                    id: pageLoader
                    x: 16
                    y: 18
                    width: pageArea.width - 32
                    sourceComponent: [sourcesPage, layoutPage, playbackPage, appPage][root.settings.selectedTab]
                }
                Connections {
                    target: root.settings
                    function onScrollRequested(target) { pageArea.scrollTo(target) }
                }
                Component.onCompleted: root.settings.requestFocus(root.focusMarluneServer, root.focusPlex)
            }
            // Footer.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: footerRow.implicitHeight + 28
                color: "transparent"
                Rectangle { width: parent.width; height: 0.5; color: Theme.line }
                Row {
                    id: footerRow
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    SheetButton {
                        objectName: "cancelButton"
                        text: "Cancel"
                        onClicked: root.settings.cancel()
                    }
                    SheetButton {
                        objectName: "saveButton"
                        text: "Save"
                        prominent: true
                        enabled: root.settings.primaryFormComplete
                        onClicked: root.settings.saveAndClose()
                    }
                }
            }
        }
    }

    Component {
        id: sourcesPage
        SourcesPage {
            settings: root.settings
            plexStore: root.plexStore
            onAddPlaylist: root.openSheet(addPlaylistSheet)
            onAddStation: root.openSheet(addStationSheet)
        }
    }
    Component {
        id: layoutPage
        LayoutPage { layout: root.layout }
    }
    Component {
        id: playbackPage
        PlaybackPage {
            settings: root.settings
            layout: root.layout
            sonosManager: root.sonosManager
            onPickSonosBuffer: root.openSheet(sonosBufferSheet)
            onPickBuffer: root.openSheet(bufferSheet)
            onOpenAutoPlay: root.push(autoPlayPage, {
                picker: root.settings.makeAutoPlayPicker(root.layout.sectionTitle(true), root.layout.sectionTitle(false))
            })
        }
    }
    Component {
        id: appPage
        AppPage {
            settings: root.settings
            iconPicker: root.iconPicker
            hasWelcomeTour: root.hasWelcomeTour
            onWelcomeTour: root.welcomeTour()
            onOpenErrorLog: if (root.errorLog) root.push(errorLogPage, { log: root.errorLog })
            onOpenDisconnectLog: if (root.disconnectLog) root.push(disconnectLogPage, { model: root.disconnectLog })
        }
    }
    Component {
        id: autoPlayPage
        AutoPlayChannelPicker {}
    }
    Component {
        id: errorLogPage
        ErrorLogView {}
    }
    Component {
        id: disconnectLogPage
        DisconnectLogView {}
    }

    // Sheets: modal and centred; Escape, a click outside or their Cancel closes them without storing.
    function openSheet(component) {
        sheetLoader.sourceComponent = component
        sheet.open()
    }
    Popup {
        id: sheet
        objectName: "sheet"
        modal: true
        focus: true
        anchors.centerIn: parent
        padding: 0
        width: Math.min(root.width - 40, 480)
        height: Math.min(root.height - 60, sheetLoader.implicitHeight)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: sheetLoader.sourceComponent = null
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.isLight ? 0.25 : 0.45) }
        background: Rectangle { radius: 14; color: Theme.ground2; border.width: 1; border.color: Theme.line }
        contentItem: Loader { id: sheetLoader; focus: true }
        // Escape closes the sheet wherever the keyboard focus is, a field of the sheet or none.
        Shortcut {
            sequence: "Escape"
            enabled: sheet.opened
            onActivated: sheet.close()
        }
    }
    Component {
        id: addPlaylistSheet
        AddSourceSheet { settings: root.settings; playlist: true; onClose: sheet.close() }
    }
    Component {
        id: addStationSheet
        AddSourceSheet { settings: root.settings; playlist: false; onClose: sheet.close() }
    }
    Component {
        id: sonosBufferSheet
        ProfilePickerSheet {
            title: "Sonos buffer"
            options: root.layout.profileOptions("sonos")
            footnote: "Applies the next time a speaker starts."
            onPicked: id => { root.layout.sonosBuffer = id; sheet.close() }
            onCancelled: sheet.close()
        }
    }
    Component {
        id: bufferSheet
        ProfilePickerSheet {
            title: "Buffer"
            options: root.layout.profileOptions("buffer")
            footnote: "Phone playback. Sonos has its own setting. Playing a little behind live is what makes room for the reserve, so a song's name can change before the song does. Applies from the next channel you play."
            onPicked: id => { root.layout.bufferProfile = id; sheet.close() }
            onCancelled: sheet.close()
        }
    }
}
