import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Nowplaying

// The classic look's now-playing column: the station name and "More" menu, a square artwork tile, the
// title and artist, the live line (or a library song's audio line), a slim progress bar with a large
// Stop button (or the song transport), the lyrics when switched on, the speaker volume row while a
// speaker plays, and the output card.
ColumnLayout {
    id: root
    required property NowPlayingSheetPresenter presenter
    property Component roomsButton: null
    readonly property NowPlayingSheetPresenter p: presenter
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.topMargin: 4
        Layout.bottomMargin: 14
        spacing: 8
        Text {
            objectName: "stationName"
            Layout.fillWidth: true
            text: root.p.stationName.toUpperCase()
            textFormat: Text.PlainText
            font: NowPlayingRules.tracked(Theme.systemFont(11, "bold"), 1.43)
            color: Theme.cyan
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            id: moreButton
            objectName: "moreButton"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("More")
            Accessible.onPressAction: menu.popup(moreButton, 0, moreButton.height)
            activeFocusOnTab: true
            Keys.onSpacePressed: menu.popup(moreButton, 0, moreButton.height)
            Keys.onReturnPressed: menu.popup(moreButton, 0, moreButton.height)
            Keys.onEnterPressed: menu.popup(moreButton, 0, moreButton.height)
            FocusRing {}
            SymbolIcon { anchors.centerIn: parent; symbol: "ellipsis"; size: 18; color: Theme.faint }
            MouseArea { anchors.fill: parent; onClicked: menu.popup(moreButton, 0, moreButton.height) }
            MoreMenu {
                id: menu
                itemsFor: () => root.p.moreMenu()
                onTriggered: (key) => root.p.triggerMenu(key)
            }
        }
    }

    // Artwork tile: square, as wide as the column allows (it gives up height first).
    Item {
        objectName: "artworkSquare"
        Layout.fillWidth: true
        Layout.preferredHeight: width
        Layout.maximumHeight: width
        Layout.fillHeight: true
        Layout.minimumHeight: 60
        ShapeShadow { target: tile; cornerRadius: 20; blur: 20; color: Qt.rgba(200 / 255, 68 / 255, 46 / 255, 0.9); offsetY: 8 }
        Item {
            id: tile
            readonly property real side: Math.min(parent.width, parent.height)
            anchors.horizontalCenter: parent.horizontalCenter
            width: side
            height: side
            Rectangle { anchors.fill: parent; radius: 20; color: Theme.card }
            ArtworkFill { anchors.fill: parent; presenter: root.p; cornerRadius: 20 }
            // The vignette towards the lower right.
            Canvas {
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const g = ctx.createRadialGradient(0.7 * width, 0.88 * height, 0, 0.7 * width, 0.88 * height, 0.9 * width)
                    g.addColorStop(0, Qt.rgba(0, 0, 0, 0.34))
                    g.addColorStop(0.6, Qt.rgba(0, 0, 0, 0))
                    ctx.fillStyle = g
                    ctx.beginPath()
                    ctx.roundedRect(0, 0, width, height, 20, 20)
                    ctx.fill()
                }
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
            }
        }
    }

    CrossFadeText {
        objectName: "title"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.topMargin: 20
        text: root.p.displayTitle
        font: Theme.systemFont(23, "bold")
        color: Theme.ink
        maximumLineCount: 2
    }
    Row {
        objectName: "loadingLine"
        visible: !root.p.hasTitle
        Layout.leftMargin: 4
        Layout.topMargin: 4
        spacing: 6
        Text { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Loading song info"); font: Theme.systemFont(15); color: Theme.dim }
        Spinner { anchors.verticalCenter: parent.verticalCenter; color: Theme.dim }
    }
    CrossFadeText {
        objectName: "artist"
        visible: root.p.hasTitle && root.p.artistLine.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.topMargin: 4
        text: root.p.artistLine
        font: Theme.systemFont(15)
        color: Theme.dim
    }
    MrlAudioLine {
        visible: root.p.showAudioLine
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.topMargin: 12
        songId: visible ? root.p.channelId : ""
        facts: root.p.audioFacts
        color: Theme.faint
    }
    Row {
        objectName: "liveLine"
        visible: !root.p.isLibrarySong
        Layout.leftMargin: 4
        Layout.topMargin: 12
        spacing: 6
        PulseDot { anchors.verticalCenter: parent.verticalCenter; color: Theme.cyan }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.p.liveText
            textFormat: Text.PlainText
            font: Theme.systemFont(12, "semibold")
            color: Theme.cyan
        }
    }

    MrlSongTransport {
        visible: root.p.showSongTransport
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.topMargin: 18
        player: visible ? root.p.player : null
        style: MrlTransportStyle {
            ink: Theme.ink
            track: Theme.line
            soft: Theme.faint
            off: Theme.faint
            centreFill: Theme.accent
            centreGlyph: Theme.onAccent
            centreSize: 62
            sideSize: 48
        }
    }
    SignatureScrubber {
        id: scrubber
        objectName: "scrubber"
        visible: !root.p.showSongTransport
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.topMargin: 18
        Ticker {
            interval: 1000 / 15
            running: scrubber.visible && root.visible && root.WindowExposure.exposed
            triggeredOnStart: true
            onTriggered: scrubber.fraction = root.p.songFraction()
        }
    }
    Row {
        objectName: "classicTransport"
        visible: !root.p.showSongTransport
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 20
        spacing: 26
        Item {
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon { anchors.centerIn: parent; symbol: "backward.end.fill"; size: 26; color: Theme.faint }
        }
        Item {
            objectName: "stopButton"
            width: 62
            height: 62
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Stop")
            Accessible.onPressAction: root.p.stop()
            activeFocusOnTab: true
            Keys.onSpacePressed: root.p.stop()
            Keys.onReturnPressed: root.p.stop()
            Keys.onEnterPressed: root.p.stop()
            FocusRing {}
            ShapeShadow { target: stopCircle; cornerRadius: 31; blur: 14; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.85); offsetY: 4 }
            Rectangle {
                id: stopCircle
                anchors.fill: parent
                radius: 31
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.accent }
                    GradientStop { position: 1; color: Theme.accentDeep }
                }
            }
            SymbolIcon { anchors.centerIn: parent; symbol: "stop.fill"; size: 26; color: Theme.onAccent }
            MouseArea { anchors.fill: parent; onClicked: root.p.stop() }
        }
        Item {
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon { anchors.centerIn: parent; symbol: "forward.end.fill"; size: 26; color: Theme.faint }
        }
    }

    LyricsArea {
        visible: root.p.showLyricsArea
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 80
        Layout.topMargin: 16
        Layout.bottomMargin: 8
        presenter: root.p
    }
    Item {
        visible: !root.p.showLyricsArea
        Layout.fillHeight: true
        Layout.minimumHeight: 12
    }

    NowPlayingVolumeRow {
        visible: root.p.isOnSonos
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        Layout.bottomMargin: 10
        presenter: root.p
        roomsButton: root.roomsButton
    }

    Rectangle {
        objectName: "outputCard"
        Layout.fillWidth: true
        Layout.preferredHeight: card.implicitHeight + 22
        color: Theme.card
        radius: 13
        border.color: Theme.line
        border.width: 1
        RowLayout {
            id: card
            anchors.fill: parent
            anchors.leftMargin: 13
            anchors.rightMargin: root.p.isOnSonos ? 4 : 13
            spacing: 10
            Rectangle { width: 8; height: 8; radius: 4; color: Theme.cyan }
            Column {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    objectName: "outputLine"
                    width: parent.width
                    text: root.p.outputLine
                    textFormat: Text.PlainText
                    font: Theme.systemFont(13, "semibold")
                    color: Theme.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "outputSubline"
                    width: parent.width
                    text: root.p.outputSubline
                    textFormat: Text.PlainText
                    font: Theme.systemFont(11.5)
                    color: Theme.faint
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            GlyphButton {
                objectName: "outputStop"
                visible: root.p.isOnSonos
                side: 38
                glyphSize: 18
                symbol: "stop.fill"
                color: Theme.dim
                label: qsTr("Stop")
                onClicked: root.p.stop()
            }
        }
    }
}
