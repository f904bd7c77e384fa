import QtQuick
import QtQuick.Controls
import Marlune.Ui

// The strip of tab titles over the list column of the two-column layout: titles spread evenly when
// they fit, a sideways-scrolling strip when they do not; the active title is bold and underlined, and
// the underline springs to a newly chosen title. A strip that scrolls keeps the active title in view,
// takes the mouse wheel, and fades at an edge with more titles behind it. It is a stop of the window's
// Tab order, where Left and Right choose the neighbouring title.
Item {
    id: root
    property var tabs: []          // [{tag, label}] in display order
    property int activeTab: 0
    signal select(int tag)

    implicitHeight: 6 + row.implicitHeight + 6
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Sections")
    function step(delta) {
        for (let i = 0; i < tabs.length; ++i) {
            if (tabs[i].tag !== activeTab) continue
            if (i + delta >= 0 && i + delta < tabs.length) select(tabs[i + delta].tag)
            return
        }
    }
    Keys.onLeftPressed: step(-1)
    Keys.onRightPressed: step(1)

    // Scrolls the strip just enough to show the active title whole.
    function revealActive() {
        if (underline.target === null || !strip.interactive) return
        const left = underline.targetLeft - 8
        const right = underline.targetRight + 8
        const maxX = Math.max(0, strip.contentWidth - strip.width)
        let to = strip.contentX
        if (left < strip.contentX) to = left
        else if (right > strip.contentX + strip.width) to = right - strip.width
        to = Math.max(0, Math.min(maxX, to))
        if (to === strip.contentX) return
        reveal.to = to
        reveal.restart()
    }
    onActiveTabChanged: Qt.callLater(revealActive)
    onWidthChanged: Qt.callLater(revealActive)
    NumberAnimation { id: reveal; target: strip; property: "contentX"; duration: 220; easing.type: Easing.OutCubic }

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

        WheelHandler {
            enabled: strip.interactive
            onWheel: (event) => {
                const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                reveal.stop()
                strip.contentX = Math.max(0, Math.min(strip.contentWidth - strip.width, strip.contentX - delta / 2))
            }
        }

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
                    Accessible.selected: selected
                    FocusRing { shown: title.selected && root.activeFocus; outset: 1; radius: 5 }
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
            // Where the active title sits in the strip's content (the underline itself springs there).
            readonly property real targetLeft: target ? row.x + target.x : 0
            readonly property real targetRight: target ? row.x + target.x + target.width : 0
            visible: target !== null
            height: 3
            y: target ? target.y + target.height - 3 : 0
            x: target ? row.x + target.x : 0
            width: target ? target.width : 0
            Behavior on x { SpringNumberAnimation { response: 0.32; damping: 0.82 } }
            Behavior on width { SpringNumberAnimation { response: 0.32; damping: 0.82 } }
        }
    }

    // Fades over clipped titles: there is more to scroll to on that side.
    component EdgeFade: Rectangle {
        property bool leading
        width: 24
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: leading ? Theme.ground : Qt.rgba(Theme.ground.r, Theme.ground.g, Theme.ground.b, 0) }
            GradientStop { position: 1; color: leading ? Qt.rgba(Theme.ground.r, Theme.ground.g, Theme.ground.b, 0) : Theme.ground }
        }
    }
    EdgeFade {
        objectName: "leadingFade"
        leading: true
        x: strip.x
        y: strip.y
        height: strip.height
        visible: strip.interactive && strip.contentX > 1
    }
    EdgeFade {
        objectName: "trailingFade"
        leading: false
        x: strip.x + strip.width - width
        y: strip.y
        height: strip.height
        visible: strip.interactive && strip.contentX + strip.width < strip.contentWidth - 1
    }
}
