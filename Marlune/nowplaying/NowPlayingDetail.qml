import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marlune.Ui
import Marlune.Lists
import Marlune.Nowplaying

// The main window's now-playing panel: the artwork over a blurred copy of it, up to three text lines,
// the reconnecting notice, the speaker output line and volume, the round controls (Stop, sleep timer,
// speakers) and the sleep countdown. With nothing playing: the last channel with Resume, or an
// invitation to pick a channel. `sonosPicker` and `roomsButton` are the Sonos views the main window
// supplies (see SonosPickerHost).
Item {
    id: root
    required property NowPlayingDetailPresenter presenter
    property Component sonosPicker: null
    property Component roomsButton: null
    readonly property NowPlayingDetailPresenter p: presenter
    readonly property alias sleepDialog: sleepDialog
    readonly property alias sonosPickerHost: pickerHost
    // The countdown text, refreshed once a second while a sleep timer is set (the countdown's timeline).
    property string countdown: ""
    function refreshCountdown() { countdown = p.sleepCountdownText() }

    Rectangle { anchors.fill: parent; color: Theme.ground }
    BlurredImage {
        objectName: "backdrop"
        anchors.fill: parent
        visible: art.hasImage
        url: root.p.showsContent ? root.p.artworkURL : ""
        blurRadius: 60
        opacity: 0.35
    }

    // Main content. The texts and controls always fit: the artwork takes the height they leave (at
    // most 380 points); in a short window the 40-point gaps narrow (to 16 at least) before the artwork
    // drops below 160 points, and it goes when less than a thumbnail is left.
    ColumnLayout {
        id: mainContent
        objectName: "mainContent"
        anchors.fill: parent
        anchors.margins: 16
        visible: root.p.showsContent
        readonly property real fixedHeight: textBlock.implicitHeight + controlRow.implicitHeight
                                            + (sleepCountdown.visible ? sleepCountdown.implicitHeight : 0)
        readonly property int gaps: sleepCountdown.visible ? 5 : 4
        spacing: height - fixedHeight - gaps * 40 >= 160 ? 40 : Math.max(16, (height - fixedHeight - 160) / gaps)

        Item { Layout.fillHeight: true }
        Item {
            id: square
            objectName: "artworkSquare"
            readonly property real room: mainContent.height - mainContent.fixedHeight - mainContent.gaps * mainContent.spacing
            readonly property real side: Math.max(0, Math.min(380, mainContent.width, room))
            visible: side >= 64
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: side
            Layout.preferredHeight: side
            // The placeholder casts the faint shadow of its faint plate.
            ShapeShadow {
                target: artBox
                cornerRadius: 24
                blur: 40
                color: Qt.rgba(0, 0, 0, art.hasImage ? 0.4 : 0.4 * 0.15)
                offsetY: 12
            }
            Item {
                id: artBox
                anchors.fill: parent
                Rectangle {
                    objectName: "artPlaceholder"
                    anchors.fill: parent
                    visible: !art.hasImage
                    radius: 24
                    // The secondary colour at 0.15 over the ground, laid down opaque: a translucent plate
                    // lets its own shadow show through as a grey smear.
                    color: Qt.tint(Theme.ground, Qt.rgba(Theme.dim.r, Theme.dim.g, Theme.dim.b, 0.15))
                    SymbolIcon { anchors.centerIn: parent; symbol: "music.note"; size: 64; color: Theme.faint }
                }
                Rectangle {
                    objectName: "artPlate"
                    anchors.fill: parent
                    visible: art.hasImage && art.darkInk
                    radius: 24
                    color: Theme.isLight ? Qt.rgba(0.93, 0.93, 0.93, 1) : Qt.rgba(0.88, 0.88, 0.88, 1)
                }
                RemoteImage {
                    id: art
                    objectName: "artwork"
                    anchors.fill: parent
                    url: root.p.showsContent ? root.p.artworkURL : ""
                    detectInk: true
                    policy: RemoteImage.KeepUntilLoaded
                    fillMode: RemoteImage.Fill
                    radius: 24
                }
            }
        }
        ColumnLayout {
            id: textBlock
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            spacing: 12
            Text {
                objectName: "titleLine"
                Layout.fillWidth: true
                text: root.p.titleLine
                textFormat: Text.PlainText
                font: Theme.paperSans(32, "bold")
                color: Theme.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "subtitleLine"
                visible: root.p.subtitleLine.length > 0
                Layout.fillWidth: true
                text: root.p.subtitleLine
                textFormat: Text.PlainText
                font: Theme.themedFont("title")
                color: Theme.dim
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "detailLine"
                visible: root.p.detailLine.length > 0
                Layout.fillWidth: true
                text: root.p.detailLine
                textFormat: Text.PlainText
                font: Theme.themedFont("title2")
                color: Theme.faint
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                objectName: "reconnecting"
                visible: root.p.isReconnecting
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "arrow.clockwise"; size: 12; color: Theme.dim }
                Text { text: qsTr("Reconnecting…"); font: Theme.themedFont("caption"); color: Theme.dim }
            }
            Row {
                objectName: "sonosOutput"
                visible: root.p.showsSonosSection
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "hifispeaker.2.fill"; size: 12; color: Theme.dim }
                Text { text: root.p.sonosOutputText; textFormat: Text.PlainText; font: Theme.themedFont("caption"); color: Theme.dim }
            }
            RowLayout {
                objectName: "sonosVolume"
                visible: root.p.showsSonosSection
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 320
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 8
                SymbolIcon { symbol: "speaker.fill"; size: 12; color: Theme.dim }
                Slider {
                    objectName: "volumeSlider"
                    Accessible.name: qsTr("Volume")
                    Layout.fillWidth: true
                    from: 0
                    to: 100
                    value: root.p.sonosManager ? root.p.sonosManager.volume : 0
                    // Each change is published while dragging; the speakers get one command on release.
                    onMoved: if (root.p.sonosManager) root.p.sonosManager.volume = value
                    onPressedChanged: if (!pressed) root.p.commitVolume()
                }
                SymbolIcon { symbol: "speaker.wave.3.fill"; size: 12; color: Theme.dim }
                Loader {
                    active: root.roomsButton !== null && root.p.sonosManager !== null
                    sourceComponent: root.roomsButton
                    onLoaded: {
                        if ("sonosManager" in item) item.sonosManager = root.p.sonosManager
                        if ("tint" in item) item.tint = Theme.accent
                    }
                }
            }
        }
        Row {
            id: controlRow
            objectName: "controlRow"
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            Repeater {
                model: root.p.controls
                delegate: DetailControlButton {
                    required property var modelData
                    objectName: "control-" + modelData.key
                    anchors.verticalCenter: parent.verticalCenter
                    key: modelData.key
                    symbol: modelData.symbol
                    active: modelData.active
                    text: modelData.text
                    onPressed: root.p.pressControl(key)
                }
            }
        }
        Text {
            id: sleepCountdown
            objectName: "sleepCountdown"
            visible: root.p.sleepSet
            Layout.alignment: Qt.AlignHCenter
            text: root.countdown
            font: Theme.themedFont("caption")
            color: Theme.dim
        }
        Item { Layout.fillHeight: true }
    }

    // Nothing playing.
    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 80)
        visible: !root.p.showsContent
        spacing: 20

        Column {
            visible: root.p.showsLastPlayed
            width: parent.width
            spacing: 20
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.isDaylightLook ? 120 : 80
                height: width
                Loader {
                    id: lastArt
                    anchors.fill: parent
                    sourceComponent: Theme.isDaylightLook ? daylightArt : logoArt
                }
                Component {
                    id: daylightArt
                    Item {
                        ShapeShadow { target: dArt; cornerRadius: 18; blur: 14; color: Qt.rgba(0, 0, 0, 0.18); offsetY: 6 }
                        DaylightArt {
                            id: dArt
                            coverURL: root.p.lastChannelLogo
                            coverIsAlbumArt: false
                            badgeURL: undefined
                            size: 120
                            radius: 18
                            isPlaying: false
                            animateBars: false
                            badgeSize: 22
                            showBadge: false
                        }
                    }
                }
                Component {
                    id: logoArt
                    Item {
                        ShapeShadow { target: logoView; cornerRadius: 16; blur: 12; color: Qt.rgba(0, 0, 0, 0.2) }
                        ChannelLogoView { id: logoView; url: root.p.lastChannelLogo; size: 80 }
                    }
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Last played")
                font: Theme.themedFont("caption")
                color: Theme.dim
            }
            Text {
                objectName: "lastChannelName"
                width: parent.width
                text: root.p.lastChannelName
                textFormat: Text.PlainText
                font: Theme.themedFont("title2", "semibold")
                color: Theme.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Rectangle {
                objectName: "resumeButton"
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property bool daylight: Theme.isDaylightLook
                width: resumeLabel.implicitWidth + 2 * (daylight ? 10 : 8) + 24
                height: resumeLabel.implicitHeight + 8 + (daylight ? 16 : 12)
                radius: height / 2
                color: daylight ? Theme.accent : Qt.rgba(Theme.card.r, Theme.card.g, Theme.card.b, 0.72)
                border.color: daylight ? "transparent" : Theme.line
                border.width: 1
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Resume")
                Accessible.onPressAction: root.p.resume()
                activeFocusOnTab: true
                Keys.onSpacePressed: root.p.resume()
                Keys.onReturnPressed: root.p.resume()
                Keys.onEnterPressed: root.p.resume()
                FocusRing { radius: height / 2 }
                Row {
                    id: resumeLabel
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "play.fill"; size: 15; color: parent.parent.daylight ? Theme.onAccent : Theme.accent }
                    Text { text: qsTr("Resume"); font: Theme.themedFont("headline"); color: parent.parent.daylight ? Theme.onAccent : Theme.accent }
                }
                MouseArea { anchors.fill: parent; onClicked: root.p.resume() }
            }
        }
        Column {
            visible: !root.p.showsLastPlayed
            width: parent.width
            spacing: 20
            SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; symbol: "radio"; size: 56; color: Theme.faint }
            Text {
                objectName: "invitation"
                width: parent.width
                text: qsTr("Select a channel to start listening")
                font: Theme.themedFont("title3")
                color: Theme.dim
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    ConfirmationDialog {
        id: sleepDialog
        objectName: "sleepDialog"
        title: qsTr("Sleep Timer")
        actions: root.p.sleepOptions
        onChosen: (key) => root.p.chooseSleepOption(key)
    }
    SonosPickerHost {
        id: pickerHost
        picker: root.sonosPicker
        sonosManager: root.p.sonosManager
        channel: root.p.pendingSonosChannel
        onStopLocalPlayback: root.p.stopLocal()
    }
    Connections {
        target: root.p
        function onSleepOptionsRequested() { sleepDialog.open() }
        function onSonosPickerRequested() { pickerHost.open() }
        function onChanged() { root.refreshCountdown() }
    }
    Ticker {
        interval: 1000
        running: root.p.sleepSet && root.visible && root.WindowExposure.exposed
        triggeredOnStart: true
        onTriggered: root.refreshCountdown()
    }
}
