import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The strip of tab titles over the list column of the two-column layout: titles spread evenly when
// they fit, a sideways-scrolling strip when they do not; the active title is bold and underlined, and
// the underline springs to a newly chosen title.
Item {
    id: root
    property var tabs: []          // [{tag, label}] in display order
    property int activeTab: 0
    signal select(int tag)

    implicitHeight: 6 + row.implicitHeight + 6

    Flickable {
        id: strip
        objectName: "topTabStrip"
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        contentWidth: row.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true

        // Equal gaps before the first title and after each one when the titles fit; none otherwise.
        readonly property real natural: {
            let sum = 0
            for (let i = 0; i < titles.count; ++i) sum += titles.itemAt(i) ? titles.itemAt(i).implicitWidth : 0
            return sum
        }
        readonly property real gap: Math.max(0, (width - natural) / (root.tabs.length + 1))

        Row {
            id: row
            x: strip.gap
            spacing: strip.gap
            Repeater {
                id: titles
                model: root.tabs
                delegate: Item {
                    id: title
                    required property var modelData
                    readonly property bool selected: modelData.tag === root.activeTab
                    objectName: "topTab" + modelData.tag
                    implicitWidth: label.implicitWidth + 8
                    implicitHeight: label.implicitHeight + 6 + 3
                    width: implicitWidth
                    height: implicitHeight
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Text {
                        id: label
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: title.modelData.label
                        textFormat: Text.PlainText
                        font: Theme.themedFont("subheadline", title.selected ? "bold" : "regular")
                        color: title.selected ? Theme.ink : Theme.faint
                    }
                    MouseArea { anchors.fill: parent; onClicked: root.select(title.modelData.tag) }
                }
            }
        }

        SignatureCapsule {
            id: underline
            objectName: "underline"
            readonly property Item target: {
                for (let i = 0; i < titles.count; ++i) {
                    const item = titles.itemAt(i)
                    if (item && item.selected) return item
                }
                return null
            }
            visible: target !== null
            height: 3
            y: target ? target.y + target.height - 3 : 0
            x: target ? row.x + target.x : 0
            width: target ? target.width : 0
            Behavior on x { SpringNumberAnimation { response: 0.32; damping: 0.82 } }
            Behavior on width { SpringNumberAnimation { response: 0.32; damping: 0.82 } }
        }
    }
}
