import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Nowplaying

// The song transport of a personal-server song: a scrub bar (a drag shows its position and seeks only
// when it ends), the elapsed and remaining times, and Previous / Play-Pause / Next.
Column {
    id: root
    property QtObject player
    property MrlTransportStyle style: MrlTransportStyle {}
    readonly property alias transport: transport
    spacing: 4

    SongTransport { id: transport; player: root.player }

    Item {
        id: bar
        objectName: "scrubBar"
        width: root.width
        height: 26
        readonly property real barWidth: Math.max(width, 1)
        readonly property real capsule: transport.scrubbing ? 9 : 5
        Accessible.role: Accessible.Slider
        Accessible.name: qsTr("Song position")
        Accessible.description: transport.accessibilityValue
        Accessible.onIncreaseAction: transport.increment()
        Accessible.onDecreaseAction: transport.decrement()

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: bar.capsule
            radius: height / 2
            color: root.style.track
            Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
        Rectangle {
            objectName: "scrubFill"
            anchors.verticalCenter: parent.verticalCenter
            width: transport.fillFraction * bar.barWidth
            height: bar.capsule
            radius: height / 2
            color: root.style.ink
            Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => transport.scrubTo(mouse.x, bar.barWidth)
            onPositionChanged: (mouse) => { if (pressed) transport.scrubTo(mouse.x, bar.barWidth) }
            onReleased: transport.endScrub()
            onCanceled: transport.endScrub()
        }
    }

    Item {
        width: root.width
        height: 16
        Accessible.ignored: true
        Text {
            objectName: "elapsedText"
            text: transport.elapsedText
            font: Theme.systemFont(12, "medium")
            color: root.style.soft
        }
        Text {
            objectName: "remainingText"
            anchors.right: parent.right
            text: transport.remainingText
            font: Theme.systemFont(12, "medium")
            color: root.style.soft
        }
    }

    Item {
        width: root.width
        height: 6 + Math.max(root.style.centreSize, root.style.sideSize)
        readonly property real gap: Math.max(0, (width - 2 * root.style.sideSize - root.style.centreSize) / 4)

        GlyphButton {
            objectName: "previousButton"
            x: parent.gap
            y: 6 + (parent.height - 6 - height) / 2
            side: root.style.sideSize
            glyphSize: 0.47 * root.style.sideSize
            symbol: "backward.fill"
            color: root.style.ink
            label: qsTr("Previous")
            onClicked: transport.previous()
        }
        Item {
            id: centre
            objectName: "playPauseButton"
            x: 2 * parent.gap + root.style.sideSize
            y: 6
            width: root.style.centreSize
            height: root.style.centreSize
            readonly property bool filled: root.style.centreFill !== undefined
            Accessible.role: Accessible.Button
            Accessible.name: transport.centreLabel
            Accessible.onPressAction: transport.playPause()
            activeFocusOnTab: true
            Keys.onSpacePressed: transport.playPause()
            Keys.onReturnPressed: transport.playPause()
            Keys.onEnterPressed: transport.playPause()
            FocusRing { radius: Math.min(width, height) / 2 }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                visible: centre.filled
                color: centre.filled ? root.style.centreFill : "transparent"
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: transport.loading
                running: visible
                width: centre.filled ? 32 : 48
                height: width
                palette.dark: centre.filled ? root.style.centreGlyph : root.style.ink
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: !transport.loading
                symbol: transport.centreSymbol
                size: (centre.filled ? 0.42 : 0.58) * root.style.centreSize
                color: centre.filled ? root.style.centreGlyph : root.style.ink
            }
            MouseArea {
                anchors.fill: parent
                onClicked: (mouse) => {
                    if (!centre.filled) { transport.playPause(); return }
                    const dx = mouse.x - width / 2, dy = mouse.y - height / 2
                    if (dx * dx + dy * dy <= width * width / 4) transport.playPause()
                }
            }
        }
        GlyphButton {
            objectName: "nextButton"
            x: 3 * parent.gap + root.style.sideSize + root.style.centreSize
            y: 6 + (parent.height - 6 - height) / 2
            side: root.style.sideSize
            glyphSize: 0.47 * root.style.sideSize
            symbol: "forward.fill"
            color: transport.hasNext ? root.style.ink : root.style.off
            enabled: transport.hasNext
            label: qsTr("Next")
            onClicked: transport.next()
        }
    }
}
