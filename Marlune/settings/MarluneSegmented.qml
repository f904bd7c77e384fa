import QtQuick
import Marlune.Ui

// The provider source-type picker: one capsule segment per entry of `segments` ([{type, label}]).
// `selection` is the selected type; a click reports the segment's type through `selected`.
Item {
    id: root
    property int selection
    property var segments: [{ type: 0, label: "Xtream Codes" }, { type: 1, label: "M3U URL" }]
    signal selected(int type)

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.faint
    }
    Row {
        id: row
        x: 3
        y: 3
        spacing: 4
        Repeater {
            model: root.segments
            delegate: Item {
                id: segment
                required property var modelData
                readonly property bool isSelected: modelData.type === root.selection
                width: (root.width - 6 - 4 * (root.segments.length - 1)) / root.segments.length
                implicitHeight: content.implicitHeight + 18
                height: implicitHeight
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: isSelected
                Accessible.onPressAction: root.selected(modelData.type)
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: segment.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16) : "transparent"
                    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                }
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 5
                    SymbolIcon {
                        visible: segment.isSelected
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "checkmark"
                        size: 12
                        color: Theme.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.modelData.label
                        textFormat: Text.PlainText
                        font: Theme.systemFont(14, segment.isSelected ? "semibold" : "regular")
                        color: segment.isSelected ? Theme.ink : Theme.dim
                    }
                }
                TapHandler { onTapped: root.selected(segment.modelData.type) }
            }
        }
    }
}
