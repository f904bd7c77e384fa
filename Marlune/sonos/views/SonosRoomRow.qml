import QtQuick
import QtQuick.Layouts
import Marlune.Ui

// One room of the speaker picker: the whole row is one button that ticks or unticks the room.
Item {
    id: root
    property string roomName
    property string subtitle
    property bool playing: false
    property bool ticked: false
    property string hint
    signal clicked()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(44, content.implicitHeight + 14)
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: roomName
    Accessible.description: hint
    Accessible.checkable: true
    Accessible.checked: ticked
    Accessible.selected: ticked
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onSpacePressed: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        color: tap.pressed ? Theme.line : "transparent"
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        SymbolIcon {
            objectName: "speakerIcon"
            symbol: root.playing ? "hifispeaker.fill" : "hifispeaker"
            color: root.playing ? Theme.accent : Theme.dim
            size: 18
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: root.roomName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.ink
                font: Theme.systemFont(13)
            }
            Text {
                objectName: "subtitle"
                width: parent.width
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.dim
                font: Theme.themedFont("caption")
            }
        }
        SymbolIcon {
            objectName: "tick"
            symbol: root.ticked ? "checkmark.square.fill" : "square"
            color: root.ticked ? Theme.accent : Theme.dim
            size: 20
        }
    }
    TapHandler {
        id: tap
        enabled: root.enabled
        onTapped: root.clicked()
    }
}
