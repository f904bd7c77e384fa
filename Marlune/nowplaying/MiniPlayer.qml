import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Lists
import Marlune.Nowplaying

// The bar along the bottom of the window while a channel is current: artwork, title and subtitle, a
// live progress line and the transport. A click anywhere else opens the now-playing view. In the paper
// look the paper mini player draws it, with the same values.
// `progress` is a function(date) answering a fraction or undefined; undefined (no function): a still
// hairline. `songIsPlaying` is undefined for live channels; hasPlayPause, hasPrevious and hasNext say
// which optional actions exist.
Item {
    id: root
    property string title
    property var subtitle
    property var artURL
    property bool isReconnecting: false
    property var progress
    property var songIsPlaying
    property bool hasPlayPause: false
    property bool hasPrevious: false
    property bool hasNext: false
    signal tapped()
    signal stop()
    signal playPause()
    signal previous()
    signal next()

    // Colours on the near-black bar (see NowPlayingRules.barColors).
    readonly property var barColors: NowPlayingRules.barColors(Theme.isLight)
    readonly property color ink: Theme.isLight ? barColors.ink : Theme.ink
    readonly property color dim: Theme.isLight ? barColors.dim : Theme.dim
    readonly property color faint: Theme.isLight ? barColors.faint : Theme.faint
    readonly property color card: Theme.isLight ? barColors.card : Theme.card
    readonly property color line: Theme.isLight ? barColors.line : Theme.line
    readonly property string art: artURL ? String(artURL) : ""
    readonly property var centre: NowPlayingRules.miniPlayerCentre(hasPlayPause, songIsPlaying)
    implicitHeight: Theme.isPaper ? paperLoader.implicitHeight : 60

    Loader {
        id: paperLoader
        anchors.fill: parent
        active: Theme.isPaper
        sourceComponent: PaperMiniPlayer {
            title: root.title
            subtitle: root.subtitle
            artURL: root.artURL
            isReconnecting: root.isReconnecting
            progress: root.progress
            songIsPlaying: root.songIsPlaying
            hasPlayPause: root.hasPlayPause
            hasPrevious: root.hasPrevious
            hasNext: root.hasNext
            onTapped: root.tapped()
            onStop: root.stop()
            onPlayPause: root.playPause()
            onPrevious: root.previous()
            onNext: root.next()
        }
    }

    Item {
        id: bar
        anchors.fill: parent
        visible: !Theme.isPaper
        clip: true

        Rectangle { anchors.fill: parent; color: Theme.ground2 }
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.92) }
        FadingRemoteImage { anchors.fill: parent; url: bar.visible ? root.art : ""; blurRadius: 24 }
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.55) }
        MouseArea { anchors.fill: parent; onClicked: root.tapped() }

        Item {
            id: tile
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            Rectangle { anchors.fill: parent; radius: 10; color: root.card }
            SymbolIcon {
                anchors.centerIn: parent
                visible: !tileImage.hasPicture
                symbol: "music.note"
                size: 20
                color: root.faint
            }
            FadingRemoteImage { id: tileImage; anchors.fill: parent; url: bar.visible ? root.art : ""; radius: 10 }
            Rectangle { anchors.fill: parent; radius: 10; color: "transparent"; border.color: root.line; border.width: 1 }
        }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "miniTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Theme.themedFont("body", "semibold")
                color: root.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                spacing: 5
                width: parent.width
                visible: root.subtitle !== undefined && root.subtitle !== null && root.subtitle !== ""
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 5; height: 5; radius: 2.5; color: Theme.cyan }
                Text {
                    objectName: "miniSubtitle"
                    width: parent.width - 10
                    text: parent.visible ? root.subtitle : ""
                    textFormat: Text.PlainText
                    font: Theme.themedFont("footnote")
                    color: root.dim
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            GlyphButton {
                objectName: "miniPrevious"
                visible: root.hasPrevious
                width: 36
                height: 44
                symbol: "backward.end.fill"
                glyphSize: 16
                color: root.ink
                label: qsTr("Previous")
                onClicked: root.previous()
            }
            Item {
                objectName: "miniCentre"
                width: 44
                height: 44
                Accessible.role: Accessible.Button
                Accessible.name: root.centre.label
                Accessible.onPressAction: buttons.press()
                activeFocusOnTab: true
                Keys.onSpacePressed: buttons.press()
                Keys.onReturnPressed: buttons.press()
                Keys.onEnterPressed: buttons.press()
                FocusRing { radius: Math.min(width, height) / 2 }
                Rectangle {
                    anchors.centerIn: parent
                    width: 34
                    height: 34
                    radius: 17
                    gradient: Gradient {
                        GradientStop { position: 0; color: Theme.accent }
                        GradientStop { position: 1; color: Theme.accentDeep }
                    }
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: root.isReconnecting
                    running: visible
                    scale: 0.7
                    palette.dark: "white"
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: !root.isReconnecting
                    symbol: root.centre.symbol
                    size: 13
                    color: "white"
                }
                MouseArea { anchors.fill: parent; onClicked: buttons.press() }
            }
            GlyphButton {
                objectName: "miniNext"
                visible: root.hasNext
                width: 36
                height: 44
                symbol: "forward.end.fill"
                glyphSize: 16
                color: root.ink
                label: qsTr("Next")
                onClicked: root.next()
            }
            function press() {
                if (root.centre.action === "stop") root.stop()
                else root.playPause()
            }
        }

        // The progress line over the top edge.
        Rectangle { objectName: "hairline"; width: parent.width; height: 1; color: root.line }
        Rectangle {
            objectName: "progressBar"
            y: -0.5
            height: 2
            color: Theme.cyan
            width: NowPlayingRules.miniProgressWidth(root.fraction, bar.width)
            visible: typeof root.progress === "function"
        }
    }

    property var fraction
    Ticker {
        interval: 1000 / 15
        running: bar.visible && root.visible && root.WindowExposure.exposed && typeof root.progress === "function"
        triggeredOnStart: true
        onTriggered: root.fraction = root.progress(new Date())
    }
}
