import QtQuick
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Lists
import Marlune.Nowplaying

// The paper look's now-playing column: header, artwork (or lyrics), title block, transport, the speaker
// volume row while a speaker plays, and the output button. Paper faces and palette colours throughout.
ColumnLayout {
    id: root
    required property NowPlayingSheetPresenter presenter
    property Component roomsButton: null
    readonly property NowPlayingSheetPresenter p: presenter
    spacing: 0

    // Header.
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 12
        spacing: 0
        PaperIconCircle {
            objectName: "closeButton"
            glyph: "chevronDown"
            label: qsTr("Close")
            color: Theme.dim
            glyphSize: 28
            opacity: root.p.inPane ? 0 : 1
            enabled: !root.p.inPane
            Accessible.ignored: root.p.inPane
            onAction: root.p.close()
        }
        Column {
            Layout.fillWidth: true
            spacing: 3
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("NOW PLAYING")
                font: NowPlayingRules.tracked(Theme.paperSans(11, "medium"), 1.5)
                color: Theme.faint
            }
            Text {
                objectName: "stationName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.p.stationName
                textFormat: Text.PlainText
                font: Theme.paperSans(13, "semibold")
                color: Theme.dim
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Item {
            id: moreButton
            objectName: "moreButton"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("More")
            Accessible.onPressAction: menu.popup(moreButton, 0, moreButton.height)
            activeFocusOnTab: true
            Keys.onSpacePressed: menu.popup(moreButton, 0, moreButton.height)
            Keys.onReturnPressed: menu.popup(moreButton, 0, moreButton.height)
            Keys.onEnterPressed: menu.popup(moreButton, 0, moreButton.height)
            FocusRing {}
            PaperIcon { anchors.centerIn: parent; width: 24; height: 24; glyph: "more"; color: Theme.dim }
            MouseArea { anchors.fill: parent; onClicked: menu.popup(moreButton, 0, moreButton.height) }
            MoreMenu {
                id: menu
                itemsFor: () => root.p.moreMenu()
                onTriggered: (key) => root.p.triggerMenu(key)
            }
        }
    }

    // Artwork, or the lyrics.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 60
        Layout.topMargin: 26
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        LyricsArea {
            visible: root.p.showLyricsArea
            anchors.fill: parent
            presenter: root.p
        }
        Item {
            objectName: "artworkSquare"
            visible: !root.p.showLyricsArea
            readonly property real side: Math.max(0, Math.min(parent.width, parent.height))
            anchors.centerIn: parent
            width: side
            height: side
            ShapeShadow { target: art; cornerRadius: Theme.artRadius; blur: 18; color: Qt.rgba(30 / 255, 27 / 255, 23 / 255, 0.16); offsetY: 8 }
            Item {
                id: art
                anchors.fill: parent
                readonly property bool hasURL: root.p.artworkURL.length > 0
                Rectangle { anchors.fill: parent; radius: Theme.artRadius; color: art.hasURL ? Theme.cardHi : Theme.tile }
                ChannelLogoFill {
                    visible: !art.hasURL
                    anchors.fill: parent
                    anchors.margins: 30
                    url: visible ? root.p.channelLogo : ""
                }
                RemoteImage {
                    objectName: "artworkImage"
                    anchors.fill: parent
                    url: root.p.artworkURL
                    policy: RemoteImage.ClearOnChange
                    fillMode: RemoteImage.Fill
                    radius: Theme.artRadius
                    opacity: hasImage ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                }
            }
        }
    }

    // Title block.
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 26
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        spacing: 16
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 0
            CrossFadeText {
                objectName: "title"
                width: parent.width
                text: root.p.displayTitle
                font: Theme.titleFont(34, "semibold")
                color: Theme.ink
                maximumLineCount: 2
            }
            Text {
                objectName: "artist"
                visible: root.p.hasTitle && root.p.artistLine.length > 0
                width: parent.width
                topPadding: 6
                text: root.p.artistLine
                textFormat: Text.PlainText
                font: Theme.paperSans(15, "medium")
                color: Theme.dim
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item {
                objectName: "loadingLine"
                visible: !root.p.hasTitle
                width: loading.width
                height: loading.height + 6
                Row {
                    id: loading
                    y: 6
                    spacing: 6
                    Text { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Loading song info"); font: Theme.paperSans(15, "medium"); color: Theme.dim }
                    Spinner { anchors.verticalCenter: parent.verticalCenter; color: Theme.dim }
                }
            }
            MrlAudioLine {
                visible: root.p.showAudioLine
                width: parent.width
                topPadding: 10
                songId: visible ? root.p.channelId : ""
                facts: root.p.audioFacts
                color: Theme.faint
            }
            Item {
                objectName: "liveLine"
                visible: !root.p.isLibrarySong
                width: live.width
                height: live.height + 10
                Row {
                    id: live
                    y: 10
                    spacing: 8
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 4; color: Theme.accent }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.p.liveText
                        textFormat: Text.PlainText
                        font: Theme.paperSans(12, "semibold")
                        color: Theme.accent
                    }
                }
            }
        }
        Item {
            objectName: "favoriteHeart"
            visible: root.p.showFavorite
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: root.p.paperFavoriteLabel
            Accessible.onPressAction: root.p.toggleFavorite()
            activeFocusOnTab: true
            Keys.onSpacePressed: root.p.toggleFavorite()
            Keys.onReturnPressed: root.p.toggleFavorite()
            Keys.onEnterPressed: root.p.toggleFavorite()
            FocusRing {}
            PaperIcon { anchors.centerIn: parent; width: 22; height: 22; glyph: root.p.isFavorite ? "heartFill" : "heart"; color: Theme.coral }
            Rectangle { anchors.fill: parent; radius: 22; color: "transparent"; border.color: Theme.line; border.width: 1 }
            MouseArea { anchors.fill: parent; onClicked: root.p.toggleFavorite() }
        }
    }

    // Transport.
    MrlSongTransport {
        visible: root.p.showSongTransport
        Layout.fillWidth: true
        Layout.topMargin: 22
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        player: visible ? root.p.player : null
        style: MrlTransportStyle {
            ink: Theme.ink
            track: Theme.line
            soft: Theme.faint
            off: Theme.faint
            centreFill: Theme.accent
            centreGlyph: Theme.onAccent
            centreSize: 78
            sideSize: 56
        }
    }
    PaperScrubber {
        id: scrubber
        objectName: "scrubber"
        visible: !root.p.showSongTransport
        Layout.fillWidth: true
        Layout.topMargin: 22
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Ticker {
            interval: 1000 / 15
            running: scrubber.visible && root.visible && root.WindowExposure.exposed
            triggeredOnStart: true
            onTriggered: {
                scrubber.fraction = root.p.songFraction()
                scrubber.time = NowPlayingRules.referenceSeconds()
            }
        }
    }
    Row {
        visible: !root.p.showSongTransport
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 22
        spacing: 22
        Item {
            width: 56
            height: 56
            anchors.verticalCenter: parent.verticalCenter
            PaperIcon { anchors.centerIn: parent; width: 36; height: 36; glyph: "previous"; color: Theme.faint }
        }
        Item {
            objectName: "stopButton"
            width: 78
            height: 78
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Stop")
            Accessible.onPressAction: root.p.stop()
            activeFocusOnTab: true
            Keys.onSpacePressed: root.p.stop()
            Keys.onReturnPressed: root.p.stop()
            Keys.onEnterPressed: root.p.stop()
            FocusRing {}
            ShapeShadow { target: stopCircle; cornerRadius: 39; blur: 14; color: Qt.rgba(30 / 255, 27 / 255, 23 / 255, 0.28); offsetY: 6 }
            Rectangle { id: stopCircle; anchors.fill: parent; radius: 39; color: Theme.accent }
            PaperIcon { anchors.centerIn: parent; width: 36; height: 36; glyph: "stop"; color: Theme.onAccent }
            MouseArea { anchors.fill: parent; onClicked: root.p.stop() }
        }
        Item {
            width: 56
            height: 56
            anchors.verticalCenter: parent.verticalCenter
            PaperIcon { anchors.centerIn: parent; width: 36; height: 36; glyph: "next"; color: Theme.faint }
        }
    }

    NowPlayingVolumeRow {
        visible: root.p.isOnSonos
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        presenter: root.p
        roomsButton: root.roomsButton
    }

    // Output button.
    Rectangle {
        objectName: "outputButton"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 18
        Layout.bottomMargin: 20
        Layout.preferredHeight: output.implicitHeight + 24
        color: Theme.card
        radius: Theme.cardRadius
        border.color: Theme.line
        border.width: 1
        Accessible.role: Accessible.Button
        Accessible.name: root.p.outputLine
        Accessible.onPressAction: root.p.output()
        activeFocusOnTab: true
        Keys.onSpacePressed: root.p.output()
        Keys.onReturnPressed: root.p.output()
        Keys.onEnterPressed: root.p.output()
        FocusRing {}
        RowLayout {
            id: output
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12
            Rectangle { width: 8; height: 8; radius: 4; color: Theme.accent }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "outputLine"
                    width: parent.width
                    text: root.p.outputLine
                    textFormat: Text.PlainText
                    font: Theme.paperSans(13, "semibold")
                    color: Theme.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "outputHint"
                    width: parent.width
                    text: root.p.outputHint
                    font: Theme.paperSans(12, "medium")
                    color: Theme.faint
                    wrapMode: Text.Wrap
                }
            }
            PaperIcon { Layout.preferredWidth: 22; Layout.preferredHeight: 22; glyph: "cast"; color: Theme.dim }
        }
        MouseArea { anchors.fill: parent; onClicked: root.p.output() }
    }
}
