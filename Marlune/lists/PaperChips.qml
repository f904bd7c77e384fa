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

    // A chip the keyboard reached scrolls into view.
    function reveal(chip) {
        const left = row.x + chip.x - 8, right = row.x + chip.x + chip.width + 8
        if (left < contentX) contentX = Math.max(0, left)
        else if (right > contentX + width) contentX = Math.max(0, Math.min(contentWidth - width, right - width))
    }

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
                objectName: "chip-" + (modelData === undefined ? "all" : modelData)
                width: label.implicitWidth + 28
                height: label.implicitHeight + 20
                radius: height / 2
                Accessible.role: Accessible.RadioButton
                Accessible.name: label.text
                Accessible.checked: isSelected
                Accessible.onPressAction: root.chosen(chip.modelData)
                activeFocusOnTab: true
                Keys.onSpacePressed: root.chosen(chip.modelData)
                Keys.onReturnPressed: root.chosen(chip.modelData)
                Keys.onEnterPressed: root.chosen(chip.modelData)
                FocusRing { radius: height / 2 }
                onActiveFocusChanged: if (activeFocus) root.reveal(chip)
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
