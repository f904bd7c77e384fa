import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The three-column layout's sidebar: the visible tabs in order, each its title and symbol; choosing
// one makes it the active tab.
Rectangle {
    id: root
    property var tabs: []     // [{tag, shortTitle, systemImage}]
    property int activeTab: 0
    signal select(int tag)
    color: Theme.ground2

    ListView {
        id: list
        objectName: "sidebarList"
        anchors.fill: parent
        anchors.margins: 10
        model: root.tabs
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        delegate: Rectangle {
            id: row
            required property var modelData
            readonly property bool selected: modelData.tag === root.activeTab
            objectName: "sidebarTab" + modelData.tag
            width: list.width
            height: 32
            radius: 7
            color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.shortTitle
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 10
                spacing: 9
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: row.modelData.systemImage
                    size: 16
                    color: row.selected ? Theme.accent : Theme.dim
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.shortTitle
                    textFormat: Text.PlainText
                    font: Theme.themedFont("body")
                    color: Theme.ink
                }
            }
            MouseArea { anchors.fill: parent; onClicked: root.select(row.modelData.tag) }
        }
    }
}
