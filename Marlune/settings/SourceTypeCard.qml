import QtQuick
import Marlune.Ui

// One choice of the wizard's source-type page: symbol, title and subtitle; selected shows the check
// mark and the accent border.
Rectangle {
    id: root
    property string title
    property string subtitle
    property string iconName
    property bool isSelected: false
    signal tapped()

    implicitWidth: 420
    implicitHeight: row.implicitHeight + 32
    radius: 12
    color: Theme.card
    border.width: 2
    border.color: isSelected ? Theme.accent : "transparent"
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checked: isSelected
    Accessible.onPressAction: root.tapped()

    Row {
        id: row
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14
        Item {
            width: 32
            height: 32
            SymbolIcon { anchors.centerIn: parent; symbol: root.iconName; size: 26; color: Theme.accent }
        }
        Column {
            width: row.width - 32 - 14 - (check.visible ? check.width + 14 : 0)
            spacing: 4
            Text {
                width: parent.width
                text: root.title
                color: Theme.ink
                font: Theme.themedFont("headline")
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: root.subtitle
                color: Theme.dim
                font: Theme.themedFont("subheadline")
            }
        }
        SymbolIcon {
            id: check
            visible: root.isSelected
            symbol: "checkmark.circle.fill"
            size: 20
            color: Theme.accent
        }
    }
    TapHandler { onTapped: root.tapped() }
}
