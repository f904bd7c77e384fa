import QtQuick
import Marlune.Ui

// Filter chips: "All" (none) then one chip per option; the caller owns `selected` (undefined = All).
Flickable {
    id: root
    property var options: []
    property var selected
    signal chosen(var option)
    implicitHeight: row.implicitHeight + 12
    contentWidth: row.implicitWidth + 32
    flickableDirection: Flickable.HorizontalFlick
    clip: true

    Row {
        id: row
        x: 16
        spacing: 8
        Repeater {
            model: [undefined].concat(root.options)
            Rectangle {
                id: chip
                required property var modelData
                readonly property bool isSelected: modelData === root.selected
                                                   || (modelData === undefined && (root.selected === undefined || root.selected === null))
                width: label.implicitWidth + 28
                height: label.implicitHeight + 20
                radius: height / 2
                color: isSelected ? Theme.accent : "transparent"
                border.width: isSelected ? 0 : 1
                border.color: Theme.line
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: chip.modelData === undefined ? qsTr("All") : chip.modelData
                    textFormat: Text.PlainText
                    font: Theme.paperSans(13, chip.isSelected ? "semibold" : "medium")
                    color: chip.isSelected ? Theme.onAccent : Theme.dim
                }
                MouseArea { anchors.fill: parent; onClicked: root.chosen(chip.modelData) }
            }
        }
    }
}
