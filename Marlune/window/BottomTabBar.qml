import QtQuick
import Marlune.Ui
import Marlune.Lists
import Marlune.Window

// The tab layout's row of tab buttons: at most `maxVisible`, the last place going to "More" when
// there are more tabs; the active tab always stays in view. It is a stop of the window's Tab order,
// where Left and Right choose the neighbouring tab of the bar (past the last one: More).
Rectangle {
    id: root
    property var tabs: []     // [{tag, shortTitle, systemImage}] in display order
    property int activeTag: 0
    property int maxVisible: 5
    signal select(int tag)
    signal more()

    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Sections")
    function step(delta) {
        const shown = split.shown
        const at = shown.indexOf(activeTag)
        if (at < 0) return
        if (at + delta >= 0 && at + delta < shown.length) select(shown[at + delta])
        else if (at + delta === shown.length && split.more) more()
    }
    Keys.onLeftPressed: step(-1)
    Keys.onRightPressed: step(1)

    readonly property var split: {
        const tags = []
        for (const item of tabs) tags.push(item.tag)
        return WindowRules.tabBarSplit(tags, activeTag, maxVisible)
    }
    function itemFor(tag) {
        for (const item of tabs) if (item.tag === tag) return item
        return null
    }

    color: Theme.barBg
    implicitHeight: 1 + 10 + 6 + 3 + 9 + 21 + 4 + 14 + 8

    Rectangle { width: parent.width; height: 1; color: Theme.barLine }
    Row {
        id: buttons
        x: 6
        y: 1 + 10
        width: parent.width - 12
        readonly property int count: root.split.shown.length + (root.split.more ? 1 : 0)
        Repeater {
            model: root.split.shown
            delegate: TabButtonItem {
                required property int modelData
                readonly property var item: root.itemFor(modelData)
                objectName: "bottomTab" + modelData
                width: buttons.width / Math.max(1, buttons.count)
                symbol: item ? item.systemImage : "ellipsis"
                label: item ? item.shortTitle : ""
                tag: modelData
                selected: modelData === root.activeTag
                onTapped: root.select(modelData)
            }
        }
        TabButtonItem {
            objectName: "bottomTabMore"
            visible: root.split.more
            width: buttons.width / Math.max(1, buttons.count)
            symbol: "ellipsis"
            label: "More"
            tag: -1
            selected: false
            onTapped: root.more()
        }
    }

    component TabButtonItem: Item {
        id: button
        property string symbol
        property string label
        property int tag
        property bool selected
        signal tapped()
        height: 6 + 3 + 9 + 21 + 4 + 14
        Accessible.role: Accessible.PageTab
        Accessible.name: label
        Accessible.selected: selected
        FocusRing { shown: button.selected && root.activeFocus; outset: -2; radius: 12 }
        readonly property color tint: selected ? (Theme.isPaper ? Theme.accent : Theme.ink) : Theme.faint
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6
            width: 58
            SignatureCapsule {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 26
                height: 3
                opacity: button.selected ? 1 : 0
            }
            Item { width: 1; height: 9 }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 21
                height: 21
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: !Theme.isPaper
                    symbol: button.symbol
                    size: 17
                    color: button.tint
                }
                PaperIcon {
                    id: paperIcon
                    anchors.fill: parent
                    visible: Theme.isPaper
                    glyph: paperIcon.glyphForTab(button.tag) // any number outside 0..7 is "more"
                    color: button.tint
                }
            }
            Item { width: 1; height: 4 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.label
                textFormat: Text.PlainText
                readonly property font face: Theme.isPaper ? Theme.paperSans(10, "medium") : Theme.systemFont(10, "medium")
                font.family: face.family
                font.pointSize: face.pointSize
                font.weight: face.weight
                font.letterSpacing: 0.5
                color: button.tint
            }
        }
        Rectangle { anchors.fill: parent; radius: 12; color: "transparent" }
        MouseArea { anchors.fill: parent; onClicked: button.tapped() }
    }
}
