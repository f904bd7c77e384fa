import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Nowplaying

// The card under the artwork in the Daylight look, all in white: the station row (live or paused badge,
// station name, favourite star), the title and artist, the library song's audio line, the song
// transport or the song-progress bar with the station transport, the speaker volume row and the
// lyrics / output / find row.
ColumnLayout {
    id: root
    required property NowPlayingSheetPresenter presenter
    property Component roomsButton: null
    readonly property NowPlayingSheetPresenter p: presenter
    spacing: 0

    // Station row.
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        MrlPausedPill {
            visible: root.p.isLibrarySong && root.p.player !== null && root.p.showPausedPill
            player: root.p.player
        }
        Rectangle {
            objectName: "liveBadge"
            visible: !root.p.isLibrarySong
            Layout.preferredHeight: 22
            Layout.preferredWidth: badgeRow.implicitWidth + 16
            radius: 11
            color: Qt.rgba(1, 1, 1, 0.16)
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !root.p.isReconnecting
                    width: 6
                    height: 6
                    radius: 3
                    color: "#FF6B6B"
                }
                Text {
                    text: root.p.isReconnecting ? qsTr("Reconnecting") : qsTr("Live")
                    font: Theme.systemFont(12, "bold")
                    color: "white"
                }
            }
        }
        Text {
            objectName: "stationName"
            Layout.fillWidth: true
            text: root.p.stationName
            textFormat: Text.PlainText
            font: Theme.systemFont(15, "semibold")
            color: Qt.rgba(1, 1, 1, 0.82)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            objectName: "favoriteStar"
            visible: root.p.showFavorite
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: root.p.favoriteLabel
            Accessible.onPressAction: root.p.toggleFavorite()
            activeFocusOnTab: true
            Keys.onSpacePressed: root.p.toggleFavorite()
            Keys.onReturnPressed: root.p.toggleFavorite()
            Keys.onEnterPressed: root.p.toggleFavorite()
            FocusRing {}
            Rectangle { anchors.fill: parent; radius: 22; color: Qt.rgba(1, 1, 1, 0.16) }
            SymbolIcon {
                objectName: "starGlyph"
                anchors.centerIn: parent
                symbol: root.p.isFavorite ? "star.fill" : "star"
                size: 18
                color: "white"
            }
            MouseArea { anchors.fill: parent; onClicked: root.p.toggleFavorite() }
        }
    }

    Text {
        objectName: "title"
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: root.p.displayTitle
        textFormat: Text.PlainText
        font: Theme.systemFont(24, "bold")
        color: "white"
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Text {
        objectName: "artist"
        visible: root.p.artistLine.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 2
        text: root.p.artistLine
        textFormat: Text.PlainText
        font: Theme.systemFont(19)
        color: Qt.rgba(1, 1, 1, 0.72)
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    MrlAudioLine {
        visible: root.p.showAudioLine
        Layout.fillWidth: true
        Layout.topMargin: 6
        songId: visible ? root.p.channelId : ""
        facts: root.p.audioFacts
        color: Qt.rgba(1, 1, 1, 0.62)
    }

    MrlSongTransport {
        visible: root.p.showSongTransport
        Layout.fillWidth: true
        Layout.topMargin: 12
        player: visible ? root.p.player : null
    }
    Item {
        objectName: "daylightProgress"
        visible: !root.p.showSongTransport && progress.fraction !== undefined
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.preferredHeight: 4
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Song progress")
        Accessible.description: progress.fraction !== undefined ? NowPlayingRules.progressAccessibilityValue(progress.fraction) : ""
        Rectangle { anchors.fill: parent; radius: 2; color: Qt.rgba(1, 1, 1, 0.22) }
        Rectangle {
            objectName: "progressFill"
            height: parent.height
            radius: 2
            color: "white"
            width: parent.width * (progress.fraction !== undefined ? Math.max(0, Math.min(1, progress.fraction)) : 0)
        }
        Ticker {
            id: progress
            property var fraction: undefined
            interval: 1000
            running: !root.p.showSongTransport && root.visible && root.WindowExposure.exposed
            triggeredOnStart: true
            onTriggered: fraction = root.p.songFraction()
        }
    }
    Item {
        objectName: "stationTransport"
        visible: !root.p.showSongTransport
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.preferredHeight: 76
        readonly property real gap: Math.max(0, (width - 64 - 76 - 64) / 4)
        GlyphButton {
            objectName: "previousStation"
            x: parent.gap
            anchors.verticalCenter: parent.verticalCenter
            symbol: "backward.fill"
            glyphSize: 30
            side: 64
            color: "white"
            enabled: root.p.canPrevious
            opacity: enabled ? 0.9 : 0.35
            label: qsTr("Previous station")
            onClicked: root.p.previous()
        }
        GlyphButton {
            objectName: "stopButton"
            x: 2 * parent.gap + 64
            anchors.verticalCenter: parent.verticalCenter
            symbol: "stop.fill"
            glyphSize: 44
            side: 76
            color: "white"
            label: qsTr("Stop")
            onClicked: root.p.stop()
        }
        GlyphButton {
            objectName: "nextStation"
            x: 3 * parent.gap + 64 + 76
            anchors.verticalCenter: parent.verticalCenter
            symbol: "forward.fill"
            glyphSize: 30
            side: 64
            color: "white"
            enabled: root.p.canNext
            opacity: enabled ? 0.9 : 0.35
            label: qsTr("Next station")
            onClicked: root.p.next()
        }
    }

    NowPlayingVolumeRow {
        visible: root.p.isOnSonos
        Layout.fillWidth: true
        Layout.topMargin: 10
        presenter: root.p
        daylight: true
        roomsButton: root.roomsButton
    }

    // Lyrics toggle, output pill, find button.
    Item {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 8
        Layout.preferredHeight: 44
        GlyphButton {
            objectName: "lyricsToggle"
            visible: root.p.hasTitle
            anchors.left: parent.left
            symbol: root.p.showLyrics ? "quote.bubble.fill" : "quote.bubble"
            glyphSize: 20
            side: 44
            color: Qt.rgba(1, 1, 1, 0.86)
            label: root.p.showLyrics ? qsTr("Hide lyrics") : qsTr("Lyrics")
            onClicked: root.p.toggleLyrics()
        }
        Rectangle {
            objectName: "outputPill"
            visible: root.p.sonosGiven
            anchors.centerIn: parent
            height: Math.max(36, pill.implicitHeight)
            width: pill.implicitWidth + 28
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.16)
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Playing on ") + root.p.outputDeviceName + qsTr(". Choose where it plays")
            Accessible.onPressAction: root.p.output()
            activeFocusOnTab: true
            Keys.onSpacePressed: root.p.output()
            Keys.onReturnPressed: root.p.output()
            Keys.onEnterPressed: root.p.output()
            FocusRing {}
            Row {
                id: pill
                anchors.centerIn: parent
                spacing: 7
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: root.p.outputDeviceIcon; size: 15; color: Qt.rgba(1, 1, 1, 0.86) }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.p.outputDeviceName
                    textFormat: Text.PlainText
                    font: Theme.systemFont(14, "semibold")
                    color: Qt.rgba(1, 1, 1, 0.86)
                }
            }
            MouseArea { anchors.fill: parent; onClicked: root.p.output() }
        }
        GlyphButton {
            objectName: "findButton"
            visible: root.p.hasTitle
            anchors.right: parent.right
            symbol: "music.note.list"
            glyphSize: 20
            side: 44
            color: Qt.rgba(1, 1, 1, 0.86)
            label: qsTr("Find this song")
            onClicked: root.p.triggerMenu("find")
        }
    }
}
