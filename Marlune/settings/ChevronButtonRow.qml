import QtQuick
import Marlune.Ui

// A settings row that leads somewhere: the whole row takes the click; a chevron at its end unless
// `chevron` is false.
OSRow {
    id: root
    property bool chevron: true
    property bool clickable: true
    signal clicked()
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.onPressAction: if (root.clickable) root.clicked()
    tappable: clickable
    onTapped: root.clicked()

    SymbolIcon {
        visible: root.chevron
        symbol: "chevron.right"
        size: 13
        color: Theme.faint
    }
}
