import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Sonos

// The rooms volume sheet: one slider for all rooms and one per room of the playing group. It re-reads
// the speakers' volumes while shown and closes itself when the group falls to one room.
Popup {
    id: root
    required property SonosRoomsVolume presenter

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.max(380, Math.min(440, parent ? parent.width - 40 : 440))
    height: Math.max(320, Math.min(toolbar.height + list.implicitHeight + 24, parent ? parent.height - 40 : 560))
    background: Rectangle { color: Theme.ground; radius: 14; border.color: Theme.line; border.width: 1 }

    onOpened: presenter.showSheet()
    onClosed: presenter.hideSheet()
    Connections {
        target: root.presenter
        function onCloseRequested() { root.close() }
    }

    component VolumeBlock: Column {
        id: block
        property string title
        property font titleFont: Theme.systemFont(13)
        property string note
        property string valueText
        property real value
        property string sliderName
        signal began()
        signal moved(real value)
        signal ended()
        width: parent ? parent.width : 0
        topPadding: 4
        bottomPadding: 4
        leftPadding: 14
        rightPadding: 14
        spacing: 6
        Item {
            width: block.width - 28
            height: Math.max(titleText.implicitHeight, number.implicitHeight)
            Text {
                id: titleText
                anchors.left: parent.left
                anchors.right: number.left
                anchors.verticalCenter: parent.verticalCenter
                text: block.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.ink
                font: block.titleFont
            }
            // As wide as "100", right-aligned, so the number does not jitter while a slider moves.
            TextMetrics { id: widest; font: number.font; text: "100" }
            Text {
                id: number
                objectName: "number"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: widest.advanceWidth
                horizontalAlignment: Text.AlignRight
                text: block.valueText
                color: Theme.dim
                font: Theme.systemFont(13)
            }
        }
        Text {
            visible: block.note.length > 0
            text: block.note
            color: Theme.dim
            font: Theme.themedFont("caption")
        }
        RoomVolumeSlider {
            objectName: "slider"
            width: block.width - 28
            value: block.value
            accessibleName: block.sliderName
            onBegan: block.began()
            onMoved: (value) => block.moved(value)
            onEnded: block.ended()
        }
    }

    contentItem: Item {
        SheetToolbar {
            id: toolbar
            width: parent.width
            title: "Volume"
            onTrailingClicked: root.close()
        }
        // The sheet's own background is the palette's ground colour in every look, paper included.
        Item {
            anchors { top: toolbar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
            clip: true
            Flickable {
                anchors.fill: parent
                anchors.margins: 12
                contentHeight: list.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: list
                    width: parent.width
                    spacing: 14
                    SheetSection {
                        VolumeBlock {
                            objectName: "allRooms"
                            title: "All rooms"
                            titleFont: Theme.themedFont("headline")
                            note: "Moves every room and keeps their balance"
                            valueText: root.presenter.groupVolumeText
                            value: root.presenter.groupVolume
                            sliderName: "All rooms volume"
                            onBegan: root.presenter.beginDrag()
                            onMoved: (value) => root.presenter.moveGroup(value)
                            onEnded: root.presenter.endGroupDrag()
                        }
                    }
                    SheetSection {
                        header: "Rooms"
                        Repeater {
                            model: root.presenter.rooms
                            delegate: VolumeBlock {
                                required property string roomId
                                required property string name
                                required property real volume
                                required property string volumeText
                                required property string accessibleName
                                objectName: "room-" + roomId
                                title: name
                                sliderName: accessibleName
                                valueText: volumeText
                                value: volume
                                onBegan: root.presenter.beginDrag()
                                onMoved: (value) => root.presenter.moveRoom(roomId, value)
                                onEnded: root.presenter.endRoomDrag(roomId)
                            }
                        }
                    }
                }
            }
        }
    }
}
