import QtQuick
import QtQuick.Controls
import Marlune.Ui

// A borderless toolbar button showing a symbol (and an optional title), with a tooltip that keeps out
// of the way of the menu the button opened (`menuOpen`).
AbstractButton {
    id: root
    property string symbol
    property string help
    property string title
    property bool menuOpen: false
    implicitHeight: 30
    implicitWidth: content.implicitWidth + 14
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: help !== "" ? help : title
    readonly property bool showsTip: hovered && help !== "" && !menuOpen
    ToolTip.visible: showsTip
    FocusRing { shown: root.visualFocus }
    ToolTip.text: help
    ToolTip.delay: 600
    background: Rectangle {
        radius: 7
        color: Theme.ink
        opacity: root.down ? 0.16 : root.hovered ? 0.08 : 0
    }
    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon { symbol: root.symbol; size: 17; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
            Text {
                visible: root.title !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font: Theme.themedFont("callout")
                color: Theme.ink
            }
        }
    }
}
