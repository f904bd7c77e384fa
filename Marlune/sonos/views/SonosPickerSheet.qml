import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Sonos

// The speaker room picker: the rooms discovery finds, ticks for the rooms to play on, the room the
// speakers play on now with Stop, and the play button. Its host sets `sonosManager` and `channel` and
// listens to stopLocalPlayback() and done(). What it shows comes from SonosPickerPresenter.
Item {
    id: root
    property QtObject sonosManager: null
    property var channel
    readonly property SonosPickerPresenter presenter: picker
    signal stopLocalPlayback()
    signal done()

    implicitWidth: 420
    implicitHeight: 520
    readonly property bool paper: Theme.isPaper
    readonly property color red: Theme.isLight ? "#d70015" : "#ff453a"

    SonosPickerPresenter {
        id: picker
        manager: root.sonosManager
        channel: root.channel
        onStopLocalPlayback: root.stopLocalPlayback()
        onDismissRequested: root.done()
    }
    Component.onCompleted: picker.shown()
    Keys.onEscapePressed: root.done()

    SheetToolbar {
        id: toolbar
        width: parent.width
        title: "Sonos Speakers"
        leadingText: "Refresh"
        leadingEnabled: picker.refreshEnabled
        onLeadingClicked: picker.refresh()
        onTrailingClicked: root.done()
    }

    Rectangle {
        anchors { top: toolbar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        color: root.paper ? Theme.ground : "transparent"
        clip: true

        Flickable {
            anchors.fill: parent
            anchors.margins: 12
            contentHeight: list.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: list
                width: parent.width
                spacing: 14

                SheetSection {
                    objectName: "searching"
                    visible: picker.listState === "searching"
                    cards: root.paper
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: 44
                        spacing: 8
                        Spinner {
                            objectName: "searchingSpinner"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            color: Theme.dim
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Looking for speakers…"
                            color: Theme.dim
                            font: Theme.systemFont(13)
                        }
                    }
                }

                SheetSection {
                    objectName: "empty"
                    visible: picker.listState === "empty"
                    cards: root.paper
                    Text {
                        width: parent.width
                        padding: 14
                        text: picker.emptyText
                        wrapMode: Text.Wrap
                        color: Theme.dim
                        font: Theme.systemFont(13)
                    }
                }

                SheetSection {
                    objectName: "nowPlaying"
                    visible: picker.listState === "rooms" && picker.showsNowPlaying
                    header: "Now Playing On"
                    cards: root.paper
                    Item {
                        width: parent.width
                        height: 44
                        SymbolIcon {
                            id: activeIcon
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "hifispeaker.2.fill"
                            color: Theme.accent
                            size: 18
                        }
                        Text {
                            anchors.left: activeIcon.right
                            anchors.leftMargin: 8
                            anchors.right: stopButton.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: picker.activeName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.ink
                            font: Theme.systemFont(13)
                        }
                        Text {
                            id: stopButton
                            objectName: "stopButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Stop"
                            color: root.red
                            font: Theme.systemFont(13, "semibold")
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            Accessible.onPressAction: picker.stop()
                            TapHandler { onTapped: picker.stop() }
                        }
                    }
                }

                SheetSection {
                    objectName: "rooms"
                    visible: picker.listState === "rooms"
                    header: "Rooms"
                    cards: root.paper
                    Repeater {
                        model: picker.rooms
                        delegate: SonosRoomRow {
                            required property string roomId
                            required property string name
                            required playing
                            required ticked
                            required subtitle
                            required property string accessibleHint
                            objectName: "room-" + roomId
                            roomName: name
                            hint: accessibleHint
                            enabled: !picker.applying
                            onClicked: picker.toggle(roomId)
                        }
                    }
                }

                SheetSection {
                    objectName: "playSection"
                    visible: picker.listState === "rooms"
                    cards: root.paper
                    Item {
                        id: playButton
                        objectName: "playButton"
                        width: parent.width
                        height: 44
                        enabled: picker.playEnabled
                        Accessible.role: Accessible.Button
                        Accessible.name: picker.playButtonTitle
                        Accessible.onPressAction: if (playButton.enabled) picker.play()
                        Row {
                            anchors.centerIn: parent
                            spacing: 10
                            Spinner {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: picker.showsProgress
                                color: playButton.enabled ? Theme.accent : Theme.faint
                            }
                            Text {
                                objectName: "playTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                text: picker.playButtonTitle
                                textFormat: Text.PlainText
                                color: playButton.enabled ? Theme.accent : Theme.faint
                                font: Theme.systemFont(13, "semibold")
                            }
                        }
                        TapHandler { enabled: playButton.enabled; onTapped: picker.play() }
                    }
                }

                SheetSection {
                    objectName: "error"
                    visible: picker.errorText.length > 0
                    cards: root.paper
                    Text {
                        width: parent.width
                        padding: 14
                        text: picker.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.red
                        font: Theme.themedFont("caption")
                    }
                }
            }
        }
    }
}
