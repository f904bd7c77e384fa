import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The three-column layout's sidebar: the visible tabs in order, each its title and symbol; choosing
// one makes it the active tab. It is a stop of the window's Tab order, where Up and Down choose the
// tab above or below.
Rectangle {
    id: root
    property var tabs: []     // [{tag, shortTitle, systemImage}]
    property int activeTab: 0
    signal select(int tag)
    color: Theme.ground2

    readonly property int activeIndex: {
        for (let i = 0; i < tabs.length; ++i)
            if (tabs[i].tag === activeTab) return i
        return -1
    }
    function step(delta) {
        const next = activeIndex + delta
        if (next >= 0 && next < tabs.length) select(tabs[next].tag)
    }

    ListView {
        id: list
        objectName: "sidebarList"
        anchors.fill: parent
        anchors.margins: 10
        model: root.tabs
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        activeFocusOnTab: true
        currentIndex: root.activeIndex
        Accessible.role: Accessible.PageTabList
        Accessible.name: qsTr("Sections")
        Keys.onUpPressed: root.step(-1)
        Keys.onDownPressed: root.step(1)
        delegate: Rectangle {
            id: row
            required property var modelData
            readonly property bool selected: modelData.tag === root.activeTab
            objectName: "sidebarTab" + modelData.tag
            width: list.width
            height: 32
            radius: 7
            color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : "transparent"
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData.shortTitle
            Accessible.selected: selected
            FocusRing { shown: row.selected && list.activeFocus; outset: 1 }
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
