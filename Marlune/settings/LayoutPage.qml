import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// The Layout tab: section titles, and the tabs (order, shown or hidden, the one opened first).
Column {
    id: root
    required property LayoutSettings layout
    spacing: 18
    readonly property bool daylight: Theme.isDaylightLook

    OSCard {
        width: root.width
        header: "Section names"
        headerSymbol: "pencil"
        headerTint: Theme.dim
        headerWash: 0.1
        padsTop: true
        Column {
            width: parent.width
            leftPadding: 14
            rightPadding: 14
            bottomPadding: 12
            topPadding: root.daylight ? 0 : 2
            spacing: 14
            SectionNameField {
                width: parent.width - 28
                label: "Satellite channels"
                text: root.layout.satelliteNameRaw
                placeholder: "Satellite"
                suggestions: ["SXM", "Sirius", "Satellite Radio"]
                onEdited: t => root.layout.satelliteNameRaw = t
            }
            SectionNameField {
                width: parent.width - 28
                label: "Music channels"
                text: root.layout.musicNameRaw
                placeholder: "Music"
                suggestions: ["MC", "Music Channels", "Cable Music"]
                onEdited: t => root.layout.musicNameRaw = t
            }
        }
    }

    OSCard {
        width: root.width
        header: root.daylight ? "Sections" : "Tabs"
        headerSymbol: "list.bullet"
        headerTint: Theme.dim
        headerWash: 0.1
        padsTop: true
        Text {
            width: parent.width
            leftPadding: 14
            rightPadding: 14
            bottomPadding: 4
            topPadding: root.daylight ? 0 : 2
            wrapMode: Text.Wrap
            text: root.daylight ? "Drag to reorder the sections in the sidebar. Turn one off to hide it."
                                : "Drag a tab to reorder it. Toggle a tab off to hide it. Tabs that aren't currently available (the music tab before it loads, Plex when disabled) are hidden automatically."
            color: Theme.dim
            font: Theme.paperSans(12.5, "regular")
        }
        Column {
            id: list
            objectName: "tabList"
            x: 6
            width: parent.width - 12
            topPadding: 4
            bottomPadding: 4
            Repeater {
                model: root.layout.tabRows
                delegate: TabListRow {
                    width: list.width
                    dragArea: list
                    dragging: root.layout.draggingTab === tab
                    onHiddenToggled: h => root.layout.setTabHidden(tab, h)
                    onDragStarted: root.layout.beginDrag(tab)
                    onDragEnded: root.layout.endDrag(tab)
                    onDragMoved: p => {
                        const row = list.childAt(p.x, p.y)
                        if (row && row.tab !== undefined) root.layout.dragEnter(row.tab)
                    }
                }
            }
        }
        OSDivider {}
        OSRow {
            width: parent.width
            symbol: "arrow.up.forward.square"
            tint: Theme.dim
            wash: 0.1
            title: root.daylight ? "Open on" : "Default Tab"
            subtitle: root.daylight ? "The section shown when you open the app" : "The tab shown when you open the app"
            tappable: true
            onTapped: defaultMenu.popup()
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: title
            ValueChevronLabel {
                objectName: "defaultTabValue"
                anchors.verticalCenter: parent.verticalCenter
                singleLine: true
                text: root.layout.defaultTabItems && root.layout.defaultTabTitle(root.daylight)
            }
            Menu {
                id: defaultMenu
                Repeater {
                    model: root.layout.defaultTabItems
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.tab === -1 ? (root.daylight ? "First section" : "First tab") : modelData.title
                        checkable: true
                        checked: modelData.checked
                        onTriggered: root.layout.defaultTab = modelData.tab
                    }
                }
            }
        }
    }
}
